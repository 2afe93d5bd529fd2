#pragma once

#include "core/api/ContactableObserver.h"
#include "ui/common/AvatarPictureCache.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace lists {

class ContactListItem;
class VXStraplineView;

// A view-based row of a table: picture, two text lines and a strapline. Its parts are made
// on first use; the picture is 52 points square.
class VXTableStraplineItemCell : public QWidget {
public:
    static constexpr double kImageSize = 52.0;

    explicit VXTableStraplineItemCell(QWidget* parent = nullptr);
    ~VXTableStraplineItemCell() override;
    VXTableStraplineItemCell(const VXTableStraplineItemCell&) = delete;
    VXTableStraplineItemCell& operator=(const VXTableStraplineItemCell&) = delete;

    [[nodiscard]] QLabel* textLabel();
    [[nodiscard]] QLabel* detailTextLabel();
    [[nodiscard]] VXStraplineView* straplineView();
    [[nodiscard]] QLabel* imageView();
    [[nodiscard]] virtual double imageSize() const { return kImageSize; }

protected:
    // Lays the parts out: the picture at the left, vertically centred; the three lines
    // beside it with 5 points of margin.
    void updateConstraints(QWidget* trailing);

private:
    [[nodiscard]] static QLabel* makeTextLabel(QWidget* parent);

    QLabel* textLabel_ = nullptr;
    QLabel* detailTextLabel_ = nullptr;
    VXStraplineView* straplineView_ = nullptr;
    QLabel* imageView_ = nullptr;
};

// A contact row as a view: display name, status line, the strapline for the row's context
// and the avatar; it watches the row's contact and refreshes itself on every change. The
// avatar comes from the decoded pictures, and is set again when a picture becomes ready.
class ContactListCellView final : public VXTableStraplineItemCell, public Q::ContactableObserver {
public:
    explicit ContactListCellView(QWidget* parent = nullptr, ui::AvatarPictureCache& pictures =
                                                                ui::AvatarPictureCache::shared());
    ~ContactListCellView() override;
    ContactListCellView(const ContactListCellView&) = delete;
    ContactListCellView& operator=(const ContactListCellView&) = delete;

    void setObject(std::shared_ptr<ContactListItem> object);
    [[nodiscard]] const std::shared_ptr<ContactListItem>& object() const { return object_; }

    void update();
    void updateAvatar();
    // A hook for subclasses.
    virtual void updateAccessoryView() {}
    // The avatar is dimmed except for contact discovery rows (context 2).
    [[nodiscard]] bool shouldDimAvatar() const;

    // An optional label right of the name, placed by the layout.
    void setPrivilegesLabel(QLabel* label);
    [[nodiscard]] QLabel* privilegesLabel() const { return privilegesLabel_; }

    void contactableDidChange(Q::Contactable* contactable) override;
    void contactableDidChangeAvatar(Q::Contactable* contactable) override;

private:
    std::shared_ptr<ContactListItem> object_;
    QLabel* privilegesLabel_ = nullptr;
    ui::AvatarPictureCache& pictures_;
    ui::AvatarPictureCache::Listening picturesReady_;
};

} // namespace lists
