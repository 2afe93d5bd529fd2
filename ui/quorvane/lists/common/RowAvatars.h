#pragma once

#include "ui/common/AvatarPictureCache.h"

class QObject;

namespace lists {

// What a list's row delegate holds to paint avatars without decoding them: the decoded
// pictures, and the repaint of its view whenever one becomes ready (the rows that painted a
// placeholder then paint the picture).
class RowAvatars final {
public:
    // The view is the delegate's parent; without one nothing is repainted.
    explicit RowAvatars(QObject* view,
                        ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());

    [[nodiscard]] ui::AvatarPictureCache& pictures() const { return pictures_; }

private:
    ui::AvatarPictureCache& pictures_;
    ui::AvatarPictureCache::Listening listening_;
};

} // namespace lists
