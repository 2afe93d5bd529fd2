#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct VX_CONTACTDATA;

namespace Q {
struct GroupMemberData;
} // namespace Q

namespace lists {

class ContactListItem;

// A coloured role tag at the right end of a contact row's name line.
struct ContactTag {
    QString text;
    QColor color;

    friend bool operator==(const ContactTag&, const ContactTag&) = default;
};

// Where one tag or separator of the name line goes: x from the line's left, with its text
// and colour.
struct PlacedTag {
    QString text;
    QColor color;
    double x = 0;
};

// What a contact row shows apart from the painting: the display name, the status line, the
// role tags and the strapline context, and where the lines go. Read from the contact afresh
// at each drawing.
class ContactListItemCell final {
public:
    static constexpr double kImageSize = 52.0;
    // The three lines of 20 points from y + 3 and the avatar fit in this.
    static constexpr int kRowHeight = 64;

    struct Geometry {
        QRectF name;
        QRectF status;
        QRectF strapline;
    };

    explicit ContactListItemCell(std::shared_ptr<ContactListItem> item);

    [[nodiscard]] const std::shared_ptr<ContactListItem>& item() const { return item_; }

    // The custom nickname, else the nickname, else the user name.
    [[nodiscard]] static QString displayName(const VX_CONTACTDATA& record);
    // "Awaiting Acceptance" for a member awaiting acceptance (flag 256 or 1024), else the
    // status message, else the online status as text.
    [[nodiscard]] static QString statusLine(const VX_CONTACTDATA& record, std::uint32_t state);
    // "Blocked" when the contact is blocked, then at most one role tag for the state.
    [[nodiscard]] static std::vector<ContactTag> roleTags(const VX_CONTACTDATA& record,
                                                          std::uint32_t state);
    // The strapline context of a drawn row (3 for row context 1, else 2), and of a cell view
    // (3 for 1, 5 for 3, else 2).
    [[nodiscard]] static int straplineContext(std::int32_t rowContext);
    [[nodiscard]] static int cellViewStraplineContext(std::int32_t rowContext);

    // The tags placed from the right end of a line of the given width, the last tag
    // rightmost, " | " in grey between them; the width used (a whole number) comes back in
    // usedWidth, 0 without tags.
    [[nodiscard]] static std::vector<PlacedTag>
    placeTags(const std::vector<ContactTag>& tags, double lineWidth,
              const std::function<double(const QString&)>& measure, int& usedWidth);

    [[nodiscard]] static Geometry geometry(const QRectF& frame);
    // The avatar's top-left corner: as far from the left as from the top.
    [[nodiscard]] static QPointF avatarOrigin(const QRectF& frame, const QSizeF& image);

private:
    std::shared_ptr<ContactListItem> item_;
};

} // namespace lists
