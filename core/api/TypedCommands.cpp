#include "core/api/TypedCommands.h"

namespace api {

std::string CommandName(const CommandEntry& entry, const ServiceHandle* service) {
    switch (entry.scope) {
    case CommandScope::Service:
        return ServiceFunctionName(service, entry.name);
    case CommandScope::ServiceType:
        return ServiceTypeFunctionName(service, entry.name);
    case CommandScope::Named:
        break;
    }
    return std::string(entry.name);
}

void RegisterCommand(const CommandEntry& entry, const ServiceHandle* service, void* context) {
    VX_RegisterFunction(CommandName(entry, service).c_str(), entry.function, context);
}

void UnregisterCommand(const CommandEntry& entry, const ServiceHandle* service) {
    VX_UnregisterFunction(CommandName(entry, service).c_str());
}

} // namespace api
