#include "core/api/ApiEvents.h"

#include "core/api/Data.h"
#include "platform/dispatch/MainThread.h"

namespace api {

std::uint64_t VX_EmitEvent(const char* name, void* argument) {
    QV_ASSERT_MAIN_THREAD();
    // The handle keeps the signal alive through its own emission.
    const counted_ptr<fwk::Signal<void*>> signal = vexilon::Data::Instance()->GetSignal(name);
    return signal->Emit(argument);
}

} // namespace api
