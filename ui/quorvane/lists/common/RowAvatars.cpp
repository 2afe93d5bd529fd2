#include "ui/quorvane/lists/common/RowAvatars.h"

#include <QAbstractItemView>
#include <QPointer>

namespace lists {

RowAvatars::RowAvatars(QObject* view, ui::AvatarPictureCache& pictures) : pictures_(pictures) {
    // The delegate goes with its view, but may hear the cache while the view is going.
    const QPointer<QAbstractItemView> rows = qobject_cast<QAbstractItemView*>(view);
    if (rows != nullptr) {
        listening_ = pictures.onPictureReady([rows] {
            if (rows != nullptr) {
                rows->viewport()->update();
            }
        });
    }
}

} // namespace lists
