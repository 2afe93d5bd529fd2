#include "core/api/ApiFunctions.h"

#include "core/api/Data.h"
#include "support/logging/VxLog.h"

namespace api {

std::size_t VX_CallFunction(const char* name, void* argument) {
    vexilon::NamedFunction function = nullptr;
    void* context = nullptr;
    if (!vexilon::Data::Instance()->FindFunction(name, &function, &context)) {
        VX_LOG(logging::kLogError, "Function %s does not exist!", name != nullptr ? name : "");
        return 0;
    }
    return function(context, argument);
}

} // namespace api
