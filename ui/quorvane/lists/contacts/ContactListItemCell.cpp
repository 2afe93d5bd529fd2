/*
 * Works out what a contact row says and where each piece goes, for both the painted rows and the
 * view-based cell. The text functions choose the name, status line and role tags from a contact
 * record and its state in the group. The geometry functions turn a row's frame into rectangles for
 * the three lines and a position for the avatar, while placeTags lines the tags up against the
 * right edge. Apart from the stored item, the functions work from their arguments alone.
 */
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"

#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLocalization.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"

#include <cmath>
#include <utility>

namespace lists {

namespace {

constexpr double kLineHeight = 20.0;
constexpr double kRightMargin = 10.0;

QColor grey() {
    return QColor::fromRgbF(156 / 255.0F, 157 / 255.0F, 159 / 255.0F, 1.0F);
}

} // namespace

ContactListItemCell::ContactListItemCell(std::shared_ptr<ContactListItem> item)
    : item_(std::move(item)) {}

// The first text that is not empty wins: custom nickname, then nickname, then username. The
// username is returned even when it is empty.
QString ContactListItemCell::displayName(const VX_CONTACTDATA& record) {
    for (const char* name : {record.szCustomNickname, record.szNickname}) {
        const QString text = ui::VXString::stringWithOptionalUTF8String(name);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return ui::VXString::stringWithOptionalUTF8String(record.szUsername);
}

QString ContactListItemCell::statusLine(const VX_CONTACTDATA& record, std::uint32_t state) {
    // Either bit is enough, whatever else is set, and it outranks the contact's own status
    // message.
    if ((state & (256U | 1024U)) != 0) {
        return ui::LocalizedString("Awaiting Acceptance");
    }
    const QString message = ui::VXString::stringWithOptionalUTF8String(record.szStatusMessage);
    if (!message.isEmpty()) {
        return message;
    }
    return ui::QuorvaneLocalization::stringForOnlineStatus(record.nOnlineStatus);
}

std::vector<ContactTag> ContactListItemCell::roleTags(const VX_CONTACTDATA& record,
                                                      std::uint32_t state) {
    std::vector<ContactTag> tags;
    if ((record.blockFlags & 1) != 0) {
        tags.push_back({ui::LocalizedString("Blocked"), grey()});
    }
    // Matches the whole value, not single bits: 33 is the owner although it contains bit 1, and a
    // combination such as 3 gets no role tag.
    switch (state) {
    case 1:
        tags.push_back({ui::LocalizedString("Admin"), QColor(Qt::red)});
        break;
    case 2:
        tags.push_back({ui::LocalizedString("Mod"), QColor::fromRgbF(0, 128 / 255.0F, 0, 1)});
        break;
    case 4:
        tags.push_back({ui::LocalizedString("Banned"), grey()});
        break;
    case 8:
        tags.push_back({ui::LocalizedString("Silenced"), grey()});
        break;
    case 33:
        tags.push_back({ui::LocalizedString("Owner"), QColor(Qt::red)});
        break;
    default:
        break;
    }
    return tags;
}

int ContactListItemCell::straplineContext(std::int32_t rowContext) {
    return rowContext == 1 ? strapline_context::kContactListCell
                           : strapline_context::kContactListRow;
}

// Differs from straplineContext for row context 3, which gets the variant without rank here and
// the plain row context there.
int ContactListItemCell::cellViewStraplineContext(std::int32_t rowContext) {
    if (rowContext == 1) {
        return strapline_context::kContactListCell;
    }
    if (rowContext == 3) {
        return strapline_context::kContactListCellWithoutRank;
    }
    return strapline_context::kContactListRow;
}

std::vector<PlacedTag>
ContactListItemCell::placeTags(const std::vector<ContactTag>& tags, double lineWidth,
                               const std::function<double(const QString&)>& measure,
                               int& usedWidth) {
    std::vector<PlacedTag> placed;
    double used = 0;
    const QString separator = QStringLiteral(" | ");
    const double separatorWidth = tags.empty() ? 0 : measure(separator);
    // Walks from the last tag to the first, moving left from the right edge. With a line of 200,
    // "Blocked" 40 wide, "Admin" 30 and the separator 10, Admin lands at 170, the separator at 160
    // and Blocked at 120, and 80 is used.
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        if (tag != tags.rbegin()) {
            used += separatorWidth;
            placed.push_back({separator, QColor(Qt::gray), lineWidth - used});
        }
        used += measure(tag->text);
        placed.push_back({tag->text, tag->color, lineWidth - used});
    }
    // The fraction is dropped, so 80.6 is reported as 80.
    usedWidth = static_cast<int>(used);
    return placed;
}

ContactListItemCell::Geometry ContactListItemCell::geometry(const QRectF& frame) {
    // The avatar takes a square as wide as the row is high, plus a gap of 6. A frame at x 0, y
    // 100, 300 wide and 62 high gives text at x 68, 222 wide, with lines at y 103, 123 and 141.
    const double textLeft = frame.height() + 6;
    const double textWidth = frame.x() + frame.width() - textLeft - kRightMargin;
    const double y = frame.y();
    return {QRectF(textLeft, y + 3, textWidth, kLineHeight),
            QRectF(textLeft, y + 23, textWidth, kLineHeight),
            QRectF(textLeft, y + 41, textWidth, kLineHeight)};
}

QPointF ContactListItemCell::avatarOrigin(const QRectF& frame, const QSizeF& image) {
    // The same margin is used at the left and the top. A 52-point image in a 62-point row gets 5;
    // in a 61-point row 4.5 is rounded down to 4, which keeps the offset whole.
    const double margin = std::floor((frame.height() - image.height()) * 0.5);
    return {margin, frame.y() + margin};
}

} // namespace lists
