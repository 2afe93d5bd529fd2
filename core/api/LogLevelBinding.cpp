#include "core/api/LogLevelBinding.h"

#include "core/api/Setting.h"
#include "support/logging/VxLog.h"

namespace vexilon {

void LogLevelBinding::Attach(Setting& setting) {
    setting_ = &setting;
    // Early, so the level is right before any other subscriber logs about the change.
    setting.Changed().Connect(*this, true);
    logging::setLogLevel(setting.GetInt());
}

void LogLevelBinding::Invoke(void* /*argument*/) {
    if (AttachedSignal() != nullptr) {
        logging::setLogLevel(setting_->GetInt());
    }
}

} // namespace vexilon
