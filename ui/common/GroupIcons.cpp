#include "ui/common/GroupIcons.h"

#include "ui/common/AnimatedImage.h"
#include "ui/common/AvatarLookup.h"
#include "ui/common/IconCanvas.h"
#include "ui/common/IconDecisions.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"

#include <QFile>
#include <QPainter>

namespace ui {

QImage GroupIcons::groupIcon(Q::Group* group, int size) {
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
    if (!avatar.hasAvatar) {
        return IconCanvas::named(fallback);
    }
    QFile file(avatar.path);
    if (avatar.path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return IconCanvas::named(fallback);
    }
    // A group's picture never moves: its first frame is drawn.
    const QImage picture = AnimatedImage::fromData(file.readAll()).frame(0);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        return IconCanvas::named(fallback);
    }
    QImage canvas = IconCanvas::square(size);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(IconDecisions::aspectFillRect(picture.deviceIndependentSize(), size),
                      picture);
    painter.end();
    return canvas;
}

} // namespace ui
