#pragma once

#include <QImage>

namespace ui {

// Cuts avatars and service pictures to a shape and frames them.
class ImageRounding final {
public:
    ImageRounding() = delete;

    // An image of the mask's size: the mask, with the image (unscaled, centred, cropped to the
    // mask) taking its colours wherever the mask is opaque, and the outline drawn over it.
    [[nodiscard]] static QImage roundedImageWithMask(const QImage& image, const QImage& mask,
                                                     const QImage& outline);
    // With the pictures "contact_mask" and "contact_outline".
    [[nodiscard]] static QImage roundedAvatar(const QImage& image);
    // With the pictures "service_mask" and "service_outline".
    [[nodiscard]] static QImage roundedService(const QImage& image);
};

} // namespace ui
