#pragma once

#include "ui/quorvane/chat/PushToTalk.h"

#include <QString>
#include <QStringList>

namespace chat {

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
