#include "ui/quorvane/chatlog/VoiceRx.h"

#include <QObject>
#include <QTimer>

namespace chatlog {

class StandInVoiceRx::Timer final : public QObject {};

StandInVoiceRx::StandInVoiceRx() : timer_(new Timer) {}

StandInVoiceRx::~StandInVoiceRx() {
    delete timer_;
}

void StandInVoiceRx::start() {
    // The timer object is the context: the call is dropped when the player goes first.
    QTimer::singleShot(0, timer_, [this] {
        if (delegate_ != nullptr) {
            delegate_->voiceRxDidReachEndOfData(*this);
            delegate_->voiceRxDidFinishPlayback(*this);
        }
    });
}

} // namespace chatlog
