#include "ui/quorvane/chat/StandInChatParts.h"

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"
#include "ui/common/ImageUtilities.h"

namespace chat {

namespace {

constexpr int kLargestSide = 640;
constexpr double kJpegQuality = 0.8;

} // namespace

void StandInGroupJoinHelper::joinGroup() {
    VX_LOG(logging::kLogInfo, "Asked to join the group %s", groupName_.toUtf8().constData());
}

Q::Message* standInPrepareImageMessage(const QImage& image) {
    if (image.isNull()) {
        return nullptr;
    }
    const QImage scaled = ui::ImageUtilities::thumbnailWithWidth(image, kLargestSide, kLargestSide);
    if (scaled.isNull()) {
        return nullptr;
    }
    const QByteArray jpeg = ui::ImageUtilities::jpegRepresentationWithQuality(scaled, kJpegQuality);
    if (jpeg.isEmpty()) {
        return nullptr;
    }
    VX_MESSAGEDATA record{};
    record.uFlags = 0x71;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.szType = "image/jpeg";
    record.isComplete = true;
    record.pData = jpeg.constData();
    record.cbData = static_cast<std::uint64_t>(jpeg.size());
    return api::VX_CreateMessage(&record);
}

} // namespace chat
