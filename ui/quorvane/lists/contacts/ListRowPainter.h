#pragma once

#include <QStyleOptionViewItem>

class QPainter;

namespace ui {
class AvatarPictureCache;
} // namespace ui

namespace lists {

class ContactListItem;
class GroupListItem;

// Paints the rows of the contact and group lists: avatar, bold name (with role tags on a
// contact row), second line and strapline. Texts are drawn as plain text; avatars come from
// the decoded pictures.
class ListRowPainter final {
public:
    ListRowPainter() = delete;

    static void paintContactRow(QPainter& painter, const QStyleOptionViewItem& option,
                                const ContactListItem& item, ui::AvatarPictureCache& pictures);
    static void paintGroupRow(QPainter& painter, const QStyleOptionViewItem& option,
                              const GroupListItem& item, ui::AvatarPictureCache& pictures);
    // The selection's background from the style, and nothing else of the default drawing.
    static void paintBackground(QPainter& painter, const QStyleOptionViewItem& option);
};

} // namespace lists
