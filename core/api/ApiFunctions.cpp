/*
 * Forwards registration, removal and lookup of named functions to the shared Data instance and, on
 * the main thread, calls one by name through that same lookup.
 */
#include "core/api/ApiFunctions.h"

#include "core/api/Data.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

namespace api {

void VX_RegisterFunction(const char* name, VX_Function function, void* context) {
    vexilon::Data::Instance()->RegisterFunction(name, function, context);
}

void VX_UnregisterFunction(const char* name) {
    vexilon::Data::Instance()->UnregisterFunction(name);
}

bool VX_FunctionExists(const char* name, VX_Function* function, void** context) {
    return vexilon::Data::Instance()->FindFunction(name, function, context);
}

std::size_t VX_CallFunction(const char* name, void* argument) {
    QV_ASSERT_MAIN_THREAD();
    VX_Function function = nullptr;
    void* context = nullptr;
    if (!vexilon::Data::Instance()->FindFunction(name, &function, &context)) {
        VX_LOG(logging::kLogError, "Function %s does not exist!", name != nullptr ? name : "");
        return 0;
    }
    // Runs through the local copies, so replacing or removing the name during the call does not
    // affect it.
    return function(context, argument);
}

} // namespace api
