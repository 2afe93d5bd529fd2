#pragma once

#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/contactdetails/ContactDetailController.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QWebEngineView;

namespace groups {
class VXProgressWindowController;
} // namespace groups

namespace profile {

// The contact details window: the avatar, the general, profile and location pages in tabs
// and the two action buttons under the general page. It draws what its controller decides and
// hands the buttons to it; it frees itself (and its controller) when closed.
class ContactDetailWindow final : public QWidget, public ContactDetailView {
public:
    explicit ContactDetailWindow(
        ui::AlertPresenter& alerts, QWidget* parent = nullptr,
        ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());
    ~ContactDetailWindow() override;
    ContactDetailWindow(const ContactDetailWindow&) = delete;
    ContactDetailWindow& operator=(const ContactDetailWindow&) = delete;

    [[nodiscard]] ContactDetailController& controller() { return *controller_; }
    [[nodiscard]] QTabWidget& tabs() const { return *tabs_; }
    [[nodiscard]] QLabel& avatarView() const { return *avatar_; }
    [[nodiscard]] QPushButton& addButton() const { return *addButton_; }
    [[nodiscard]] QPushButton& blockButton() const { return *blockButton_; }
    // The markup last given to each page (general 0, profile 1, location 2).
    [[nodiscard]] const QString& pageHTML(int index) const { return html_[index]; }

    // ContactDetailView
    void showTitle(const QString& title) override;
    void showPages(const ui::DomNode& general, const ui::DomNode& profile,
                   const ui::DomNode& location) override;
    void showButtons(const ContactDetailButtons& buttons) override;
    void showAvatar(Q::Contact* contact, const QString& avatarFile) override;

private:
    ui::AvatarPictureCache& pictures_;
    // While the avatar is being decoded: it is shown once it is ready.
    ui::AvatarPictureCache::Listening avatarReady_;
    QLabel* avatar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWebEngineView* pages_[3] = {};
    QString html_[3];
    QPushButton* addButton_ = nullptr;
    QPushButton* blockButton_ = nullptr;
    ContactDetailButtons buttons_;
    std::unique_ptr<groups::VXProgressWindowController> progress_;
    std::unique_ptr<ContactDetailController> controller_;
};

// Opens a new contact details window for each contact asked for.
class ContactDetailWindowOpener final : public lists::ContactDetailOpener {
public:
    explicit ContactDetailWindowOpener(ui::AlertPresenter& alerts) : alerts_(alerts) {}
    void showContactDetails(Q::Contact* contact) override;

private:
    ui::AlertPresenter& alerts_;
};

} // namespace profile
