#pragma once

#include <QByteArray>

namespace chatlog {

class VoiceRx;

// What a voice message player tells the row that plays it.
class VoiceRxDelegate {
public:
    virtual ~VoiceRxDelegate() = default;
    virtual void voiceRxDidFinishPlayback(VoiceRx& player) = 0;
    virtual void voiceRxDidReachEndOfData(VoiceRx& player) = 0;

protected:
    VoiceRxDelegate() = default;
    VoiceRxDelegate(const VoiceRxDelegate&) = default;
    VoiceRxDelegate& operator=(const VoiceRxDelegate&) = default;
};

// A voice message player: plays the "audio/x-speex" payload given so far and may be given a
// longer one while it plays.
class VoiceRx {
public:
    virtual ~VoiceRx() = default;
    virtual void setSpeexData(const QByteArray& payload) = 0;
    virtual void setDelegate(VoiceRxDelegate* delegate) = 0;
    virtual void start() = 0;

protected:
    VoiceRx() = default;
    VoiceRx(const VoiceRx&) = default;
    VoiceRx& operator=(const VoiceRx&) = default;
};

} // namespace chatlog
