#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"
#include "ui/common/DomNode.h"
#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/groups/AddContact.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace profile {

// How the window's two action buttons stand. Tags: add 1 "Add Contact", 0 "Delete Contact";
// block 1 "Block Contact", 0 "Unblock Contact".
struct ContactDetailButtons {
    bool addVisible = false;
    QString addTitle;
    int addTag = 0;
    bool blockVisible = false;
    QString blockTitle;
    int blockTag = 0;
};

// What the controller draws into: the window of the contact details.
class ContactDetailView {
public:
    virtual ~ContactDetailView() = default;
    virtual void showTitle(const QString& title) = 0;
    // Each page is a "body" holding one "form".
    virtual void showPages(const ui::DomNode& general, const ui::DomNode& profile,
                           const ui::DomNode& location) = 0;
    virtual void showButtons(const ContactDetailButtons& buttons) = 0;
    // The contact to draw the avatar of, and the cached avatar file to show scaled when it
    // loads (empty: the contact's icon). The view tells avatarTooSmall() when the file gives
    // no picture or one of at most 52 points.
    virtual void showAvatar(Q::Contact* contact, const QString& avatarFile) = 0;

protected:
    ContactDetailView() = default;
    ContactDetailView(const ContactDetailView&) = default;
    ContactDetailView& operator=(const ContactDetailView&) = default;
};

// Decides what the contact details window shows of one contact and carries out its buttons.
// It keeps a reference to the contact and follows the contact's changes and those of the
// contact list (group 0); a burst of changes rebuilds the pages once, a short delay after the
// last. Answers and alert ends that arrive after the controller has gone are dropped.
// Main thread only.
class ContactDetailController final : public groups::AddContactWindow {
public:
    // How long after the last change the pages are rebuilt.
    static constexpr double kUpdateDelay = 0.25;
    using Clock = std::function<QDateTime()>;

    ContactDetailController(ContactDetailView& view, ui::AlertPresenter& alerts,
                            groups::ModalSheet& progress, const void* window,
                            platform::TimerService& timers = platform::timers(),
                            Clock clock = &QDateTime::currentDateTime);
    ~ContactDetailController() override;
    ContactDetailController(const ContactDetailController&) = delete;
    ContactDetailController& operator=(const ContactDetailController&) = delete;

    // Shows the contact (or none). A different contact is held, followed and its extended
    // profile asked for; the same one is only refreshed. Rebuilds at once.
    void setContactWithHandle(Q::Contact* contact);
    [[nodiscard]] Q::Contact* pContact() const { return contact_; }
    // Sets the title and rebuilds the pages and buttons now.
    void update();

    // The cached avatar file of the shown contact; empty with "Display/ShowAvatars" off.
    [[nodiscard]] QString avatarFile() const;
    // The avatar file gave no picture or a small one: the large avatar is asked for half a
    // second later.
    void avatarTooSmall();
    // Asks the server once per window for the contact's large avatar, when the contact is of
    // the user's own account and has an avatar.
    void requestLargeAvatar();
    [[nodiscard]] bool largeAvatarRequested() const { return largeAvatarRequested_; }

    // The buttons, by the tag they carried when pressed.
    void addButton(int tag);
    void blockButton(int tag);

    [[nodiscard]] const ui::DomNode& generalPage() const { return general_; }
    [[nodiscard]] const ui::DomNode& profilePage() const { return profile_; }
    [[nodiscard]] const ui::DomNode& locationPage() const { return location_; }
    [[nodiscard]] const ContactDetailButtons& buttons() const { return buttons_; }
    [[nodiscard]] const QString& title() const { return title_; }
    // How often the pages were built, for tests of the folding of changes.
    [[nodiscard]] int rebuildCount() const { return rebuilds_; }

    // groups::AddContactWindow
    [[nodiscard]] const void* window() const override { return window_; }
    [[nodiscard]] QString windowTitle() const override { return title_; }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    groups::ModalSheet& progressWindowController() override { return progress_; }

private:
    [[nodiscard]] ContactDetailButtons decideButtons() const;
    void contactChanged();

    ContactDetailView& view_;
    ui::AlertPresenter& alerts_;
    groups::ModalSheet& progress_;
    const void* window_ = nullptr;
    Clock clock_;
    platform::TimerService& timers_;
    Q::Contact* contact_ = nullptr;
    Q::Group* contactsGroup_ = nullptr;
    api::ScopedSubscription contactSubscription_;
    api::ScopedSubscription contactsGroupSubscription_;
    ui::DomNode general_;
    ui::DomNode profile_;
    ui::DomNode location_;
    ContactDetailButtons buttons_;
    QString title_;
    int rebuilds_ = 0;
    bool largeAvatarRequested_ = false;
    platform::TimerId largeAvatarTimer_ = 0;
    std::unique_ptr<ui::VXDelayedUpdater> updater_;
    fwk::WeakAnchor<ContactDetailController> anchor_{*this};
};

} // namespace profile
