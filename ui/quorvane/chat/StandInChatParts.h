#pragma once

#include "ui/quorvane/chatlog/ChatLogController.h"

#include <QImage>
#include <QString>

namespace Q {
class Message;
} // namespace Q

namespace chat {

// Stand-in for the group join helper of the group windows: it remembers the name and only
// logs the request to join.
class StandInGroupJoinHelper final : public chatlog::JoinHelper {
public:
    void setGroupName(const QString& name) override { groupName_ = name; }
    void joinGroup() override;
    [[nodiscard]] const QString& groupName() const { return groupName_; }

private:
    QString groupName_;
};

// Stand-in for the picture preparation of the media parts: the picture shrunk to fit 640 by
// 640 points and sent as a JPEG ("image/jpeg"), complete, with one reference for the caller;
// null when it cannot be encoded.
[[nodiscard]] Q::Message* standInPrepareImageMessage(const QImage& image);

} // namespace chat
