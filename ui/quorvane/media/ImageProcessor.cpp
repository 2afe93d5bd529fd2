/*
 * Turns a picture into JPEG data within a byte limit and wraps such data in a message. scaleImage
 * picks a starting size within the side limit, redraws the picture at it and encodes the result at
 * falling qualities; when none fits, it shrinks the size and starts over. Both costly steps go
 * through the ImageEncoder it is given. prepareImageMessage is a separate step that does not check
 * for empty data.
 */
#include "ui/quorvane/media/ImageProcessor.h"

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"
#include "ui/common/ImageUtilities.h"

#include <algorithm>

namespace media {

namespace {

// Correlation id, type, payload and completeness.
constexpr std::uint32_t kImageMessageFields = 0x71;
constexpr double kFirstQuality = 0.85;
constexpr double kQualityStep = 0.1;
// Lies midway between the last quality tried, 0.45, and the next step, 0.35, so rounding in the
// repeated subtraction cannot change the number of tries.
constexpr double kLowestQuality = 0.4;

// The point size of the picture, truncated to whole numbers.
QSize truncatedSize(const QImage& image) {
    // A 600 x 400 pixel image with a device pixel ratio of 2 counts as 300 x 200 here.
    const QSizeF size = image.deviceIndependentSize();
    return {static_cast<int>(size.width()), static_cast<int>(size.height())};
}

} // namespace

QImage QtImageEncoder::redraw(const QImage& image, int width, int height) const {
    return ui::ImageUtilities::transformWidth(image, width, height, false);
}

QByteArray QtImageEncoder::encode(const QImage& image, double quality) const {
    return ui::ImageUtilities::jpegRepresentationWithQuality(image, quality);
}

QByteArray ImageProcessor::scaleImage(const QImage& image) {
    return scaleImage(image, QtImageEncoder());
}

QByteArray ImageProcessor::scaleImage(const QImage& image, const ImageEncoder& encoder) {
    const QSize original = truncatedSize(image);
    const int w = original.width();
    const int h = original.height();
    if (image.isNull() || w <= 0 || h <= 0) {
        return {};
    }
    int width = 0;
    int height = 0;
    if (w < h) {
        height = std::min(h, kLargestSide);
        width = static_cast<int>(static_cast<double>(height) * w / h);
    } else {
        // A 3000 x 2000 picture starts at 1024 x 682, the height cut down from 682.67.
        width = std::min(w, kLargestSide);
        height = static_cast<int>(static_cast<double>(width) * h / w);
    }
    for (;;) {
        // A side of 0 cannot be drawn: the picture is too thin to fit by shrinking.
        if (width <= 0 || height <= 0) {
            VX_LOG(logging::kLogWarning, "%d x %d picture cannot be reduced further", w, h);
            return {};
        }
        // Each round redraws the original, not the last smaller copy, so losses do not add up.
        QImage redrawn = encoder.redraw(image, width, height);
        if (redrawn.isNull()) {
            return {};
        }
        for (double quality = kFirstQuality; quality > kLowestQuality; quality -= kQualityStep) {
            QByteArray data = encoder.encode(redrawn, quality);
            VX_LOG(logging::kLogVerbose, "%d x %d @ q = %f yeilds %.4f kB", width, height, quality,
                   static_cast<double>(data.size()) / 1024.0);
            if (data.isEmpty()) {
                // An encoder that gives nothing would otherwise "fit" with an empty picture.
                return {};
            }
            if (data.size() <= kMaxBytes) {
                return data;
            }
        }
        // The integer division makes the width smaller each round, which ends the loop: 1024, 768,
        // 576 and in the end 0. The height comes from the original's ratio, so rounding does not
        // build up.
        width = width * 3 / 4;
        height = static_cast<int>(static_cast<double>(h) * width / w);
    }
}

Q::Message* ImageProcessor::prepareImageMessage(const QByteArray& jpeg) {
    VX_MESSAGEDATA record{};
    record.uFlags = kImageMessageFields;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.szType = "image/jpeg";
    record.isComplete = true;
    // The record only points at the caller's bytes, so jpeg must stay unchanged until the message
    // is created.
    record.pData = jpeg.constData();
    record.cbData = static_cast<std::uint64_t>(jpeg.size());
    return api::VX_CreateMessage(&record);
}

} // namespace media
