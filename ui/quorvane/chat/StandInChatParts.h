#pragma once

#include "ui/quorvane/chat/PushToTalk.h"

#include "ui/quorvane/chatlog/ChatLogController.h"

#include <QString>
#include <QStringList>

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

// Stand-in for the group's member list (the contact list of the lists parts): the members'
// names, read when the drawer opens.
[[nodiscard]] QStringList standInMemberNames(void* group);

// Stand-in for the speex recorder: it opens no microphone and delivers no frame.
class StandInVoiceRecorder final : public VoiceTx {
public:
    void setDelegate(VoiceTxDelegate* delegate) override { delegate_ = delegate; }
    void setRecording(bool recording) override { recording_ = recording; }
    void stop() override { recording_ = false; }

private:
    VoiceTxDelegate* delegate_ = nullptr;
    bool recording_ = false;
};

} // namespace chat
