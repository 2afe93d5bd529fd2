#pragma once

#include "core/api/LogLevelBinding.h"
#include "core/api/Service.h"
#include "core/api/Setting.h"
#include "core/api/Variant.h"
#include "core/api/counted_ptr.h"
#include "core/libcommon/Signal.h"
#include "core/libcommon/Singleton.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct DataMapHandle;

namespace Q {
class Group;
} // namespace Q

namespace vexilon {

class RegisteredObject;

// A function registered under a name: called with its registered context and one argument.
using NamedFunction = std::size_t (*)(void* context, void* argument);

// The process-wide store shared by the user interface and the protocol client: named
// variables, persistent settings, named events and named functions, the user's groups by
// id, the services, the audio-busy flag and the counter of message ids. Names are exact
// byte strings. Main thread only.
//
// Made and installed by the client session (or a test), which destroys it at the end; the
// destructor resets the store first.
class Data final : public fwk::Singleton<Data> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    Data();
    ~Data() override;

    // The store when it exists, without making one (for holders that let go late).
    [[nodiscard]] static Data* Existing() { return existing_; }

    // The named variable, made with empty text on first use.
    counted_ptr<Variant> GetVariable(const char* name);

    // The group of that id. An absent id gives null unless create is true: then a new group
    // is made and, when store is true, kept here (this map owns its first reference);
    // otherwise the caller owns it. A found group gets no extra reference.
    Q::Group* GetGroup(long long id, bool create, bool store = true);

    // The setting's text or integer value. On first use the setting is made with the
    // default and then loaded from the user defaults; the default itself is never saved.
    std::string GetSettingString(const char* name, const char* defaultText);
    int GetSettingInt(const char* name, int defaultValue);
    // The setting, made with empty text and not loaded on first use (a set follows).
    counted_ptr<Setting> GetSetting(const char* name);
    // Takes settings out of the store; the user defaults keep their stored values.
    void RemoveSetting(const char* name);
    void ClearSettings();

    // The named event, made without subscribers on first use.
    counted_ptr<fwk::Signal<void*>> GetSignal(const char* name);

    // 1 first, then 2, ...; a reset does not restart it.
    std::uint64_t NextMessageId() { return nextMessageId_++; }

    // True when the name is registered; writes the function and context through the
    // out pointers that are not null.
    bool FindFunction(const char* name, NamedFunction* function, void** context) const;
    // Replaces an earlier registration of the name.
    void RegisterFunction(const char* name, NamedFunction function, void* context);
    void UnregisterFunction(const char* name);

    // Empties both profile maps, drains and ends the autorelease pool, releases every
    // group, then emits "user/changed" with a null argument and returns its result.
    // Everything else survives.
    std::uint64_t Reset();

    // For the api layer.
    [[nodiscard]] std::vector<RegisteredObject*>& RegisteredObjects() { return registered_; }
    [[nodiscard]] std::map<long long, Q::Group*>& Groups() { return groups_; }
    [[nodiscard]] std::vector<ServiceHandle*>& Services() { return services_; }
    [[nodiscard]] std::vector<ServiceTypeHandle*>& ServiceTypes() { return serviceTypes_; }
    [[nodiscard]] ServiceHandle* MyService() const { return myService_; }
    void SetMyService(ServiceHandle* service) { myService_ = service; }
    [[nodiscard]] bool AudioBusy() const { return audioBusy_; }
    void SetAudioBusy(bool busy) { audioBusy_ = busy; }

private:
    // Keeps a new setting and, for "loglevel", ties the logging library's level to it.
    counted_ptr<Setting> storeSetting(std::string name, Setting* setting);

    static inline Data* existing_ = nullptr;

    // Not owned.
    std::vector<RegisteredObject*> registered_;
    std::map<long long, Q::Group*> groups_;
    std::map<std::string, counted_ptr<Setting>, std::less<>> settings_;
    // Hashed by name: every event emitted and every variable set looks its name up here, the
    // unread counts and the history several times for each message received.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    template <typename T>
    using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;
    ByName<counted_ptr<Variant>> variables_;
    std::vector<ServiceTypeHandle*> serviceTypes_;
    std::vector<ServiceHandle*> services_;
    ByName<counted_ptr<fwk::Signal<void*>>> signals_;
    // The last few events looked up, by the address of the name they were asked for with
    // (checked against the name itself, so that a reused buffer is never mistaken): every
    // received message emits "messages.new" and "messages.new.complete" by the same literal
    // names, and comparing the text once costs less than hashing it and searching again.
    // Events are never taken out of signals_, so the entries stay valid.
    struct RecentSignal {
        const char* name = nullptr;
        const std::pair<const std::string, counted_ptr<fwk::Signal<void*>>>* entry = nullptr;
    };
    std::array<RecentSignal, 4> recentSignals_{};
    std::size_t nextRecentSignal_ = 0;
    std::map<std::string, std::pair<NamedFunction, void*>, std::less<>> functions_;
    bool audioBusy_ = false;
    ServiceHandle* myService_ = nullptr;
    std::uint64_t nextMessageId_ = 1;
    // The store's own profile maps, also published as the 64-bit values of the variables
    // "my_profile/user_acl" and "my_profile/user_data".
    DataMapHandle* userAcl_ = nullptr;
    DataMapHandle* userData_ = nullptr;
    LogLevelBinding logLevel_;
};

} // namespace vexilon
