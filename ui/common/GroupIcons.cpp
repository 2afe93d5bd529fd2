/*
 * Draws a group's icon from its avatar record. composeGroupIcon reads the record, lets
 * AvatarLookup decide whether there is an avatar file, asks the picture cache for it and paints it
 * onto a square canvas; where a step yields no usable picture, it returns the stock group image
 * instead. The cache is reached through two function parameters, so the composing code does not
 * depend on its type.
 */
#include "ui/common/GroupIcons.h"

#include "ui/common/AvatarLookup.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/IconCanvas.h"
#include "ui/common/IconDecisions.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"

#include <QPainter>

#include <functional>

namespace ui {

namespace {

// The file's picture, or null.
using AvatarLoader = std::function<QImage(const QString& path, int size)>;

QImage composeGroupIcon(Q::Group* group, int size, const AvatarLoader& loadAvatar,
                        const std::function<bool(const QString&, int)>& isDecoding,
                        bool* awaiting) {
    // Cleared first, so that the early return for a group with no avatar leaves it false.
    if (awaiting != nullptr) {
        *awaiting = false;
    }
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group, &record);
    AvatarLookup::Subject subject;
    subject.object = group;
    subject.isGroup = true;
    subject.service = record.hService;
    subject.avatarId = record.avatarId;
    subject.hasAvatar = (record.flagBits & VX_GROUPDATA::kFlagHasAvatar) != 0;
    subject.id = record.groupId;
    const AvatarLookup::Result avatar = AvatarLookup::check(subject);

    const QString fallback = QStringLiteral("44px_Group.png");
    if (!avatar.hasAvatar || avatar.path.isEmpty()) {
        return IconCanvas::named(fallback);
    }
    const QImage picture = loadAvatar(avatar.path, size);
    // True only for a missing picture whose decoding is under way; one missing for another reason
    // is not reported as awaited.
    if (awaiting != nullptr) {
        *awaiting = picture.isNull() && isDecoding(avatar.path, size);
    }
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        return IconCanvas::named(fallback);
    }
    QImage canvas = IconCanvas::square(size);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Source replaces the canvas pixels, alpha included, instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(IconDecisions::aspectFillRect(picture.deviceIndependentSize(), size),
                      picture);
    painter.end();
    return canvas;
}

} // namespace

QImage GroupIcons::groupIcon(Q::Group* group, int size, AvatarPictureCache& pictures,
                             bool* awaiting) {
    // Capturing by reference is enough, as composeGroupIcon calls both functions before it returns
    // and keeps neither.
    return composeGroupIcon(
        group, size,
        [&pictures](const QString& path, int side) { return pictures.picture(path, side); },
        [&pictures](const QString& path, int side) { return pictures.isDecoding(path, side); },
        awaiting);
}

} // namespace ui
