/*
 * Holds the client's shared state: variables, settings, signals and functions under string names,
 * and groups by id. Looking up a variable, setting or signal creates it when missing, so two users
 * of a name may come in either order and still meet at the same object; a function must be
 * registered before it can be found. Reset empties the user's own data and the groups but leaves
 * the named entries in place.
 */
#include "core/api/Data.h"

#include "core/api/ApiServices.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/libcommon/StringUtils.h"

#include <cstdint>
#include <cstring>

namespace vexilon {

namespace {

constexpr const char* kUserAcl = "my_profile/user_acl";
constexpr const char* kUserData = "my_profile/user_data";
constexpr const char* kLogLevel = "loglevel";

// Names come from C callers; a null name is the empty name.
std::string_view nameOf(const char* name) {
    return name != nullptr ? name : "";
}

// The variables carry the maps as plain integers, which hold no reference; the data object's own
// references keep the handles valid.
long long handleValue(const DataMapHandle* handle) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(handle));
}

} // namespace

Data::Data() {
    existing_ = this;
    userAcl_ = DataMap_Create();
    GetVariable(kUserAcl)->SetInt64(handleValue(userAcl_));
    userData_ = DataMap_Create();
    GetVariable(kUserData)->SetInt64(handleValue(userData_));
    // The logging library follows the stored level from the start.
    GetSettingInt(kLogLevel, 1);
}

Data::~Data() {
    if (myService_ != nullptr) {
        api::VX_ReleaseService(myService_);
        myService_ = nullptr;
    }
    // Reset clears both maps and so must run before their release. Each variable is set to 0
    // before its map goes, so that no reader picks up a dead handle.
    Reset();
    GetVariable(kUserAcl)->SetInt64(0);
    DataMap_Release(userAcl_);
    GetVariable(kUserData)->SetInt64(0);
    DataMap_Release(userData_);
    existing_ = nullptr;
}

counted_ptr<Variant> Data::GetVariable(const char* name) {
    const std::string_view key = nameOf(name);
    auto it = variables_.find(key);
    if (it == variables_.end()) {
        it = variables_.emplace(key, counted_ptr<Variant>(new Variant(std::string(key)))).first;
    }
    return it->second;
}

Q::Group* Data::GetGroup(long long id, bool create, bool store) {
    if (const auto it = groups_.find(id); it != groups_.end()) {
        return it->second;
    }
    if (!create) {
        return nullptr;
    }
    // With store false the new group stays out of the map: a second call for the same id makes
    // another one, and Reset does not release it.
    auto* group = new Q::Group();
    group->id = id;
    if (store) {
        groups_.emplace(id, group);
    }
    return group;
}

counted_ptr<Setting> Data::storeSetting(std::string name, Setting* setting) {
    // Compared before the name is moved from, since its text is unspecified afterwards.
    const bool isLogLevel = name == kLogLevel;
    counted_ptr<Setting> stored(setting);
    settings_.insert_or_assign(std::move(name), stored);
    if (isLogLevel) {
        logLevel_.Attach(*setting);
    }
    return stored;
}

std::string Data::GetSettingString(const char* name, const char* defaultText) {
    const std::string_view key = nameOf(name);
    if (const auto it = settings_.find(key); it != settings_.end()) {
        return it->second->Text();
    }
    auto* setting = new Setting(std::string(key), defaultText != nullptr ? defaultText : "");
    setting->Load();
    return storeSetting(std::string(key), setting)->Text();
}

int Data::GetSettingInt(const char* name, int defaultValue) {
    const std::string_view key = nameOf(name);
    if (const auto it = settings_.find(key); it != settings_.end()) {
        return it->second->GetInt();
    }
    // The default counts only when the setting is made: after a first call with default 5, a call
    // with default 7 returns what the stored setting holds and ignores the 7.
    auto* setting = new Setting(std::string(key), fwk::IntToString(defaultValue));
    setting->Load();
    return storeSetting(std::string(key), setting)->GetInt();
}

counted_ptr<Setting> Data::GetSetting(const char* name) {
    const std::string_view key = nameOf(name);
    if (const auto it = settings_.find(key); it != settings_.end()) {
        return it->second;
    }
    // Unlike the typed getters, this makes the setting without a default text and does not call
    // Load on it.
    return storeSetting(std::string(key), new Setting(std::string(key)));
}

void Data::RemoveSetting(const char* name) {
    if (const auto it = settings_.find(nameOf(name)); it != settings_.end()) {
        settings_.erase(it);
    }
}

void Data::ClearSettings() {
    settings_.clear();
}

counted_ptr<fwk::Signal<void*>> Data::GetSignal(const char* name) {
    if (name != nullptr) {
        for (const RecentSignal& recent : recentSignals_) {
            // Comparing pointers is the cheap filter; the text is compared too because a caller's
            // buffer may hold another name by now.
            if (recent.name == name && std::strcmp(name, recent.entry->first.c_str()) == 0) {
                return recent.entry->second;
            }
        }
    }
    const std::string_view key = nameOf(name);
    auto it = signals_.find(key);
    if (it == signals_.end()) {
        it = signals_.emplace(key, counted_ptr<fwk::Signal<void*>>(new fwk::Signal<void*>())).first;
    }
    if (name != nullptr) {
        // The slots are overwritten in turn, the index wrapping to 0 after the last. A slot keeps
        // the address of the map's entry, so an entry must not be erased while a slot refers to
        // it.
        recentSignals_[nextRecentSignal_] = RecentSignal{name, &*it};
        nextRecentSignal_ = (nextRecentSignal_ + 1) % recentSignals_.size();
    }
    return it->second;
}

bool Data::FindFunction(const char* name, NamedFunction* function, void** context) const {
    const auto it = functions_.find(nameOf(name));
    if (it == functions_.end()) {
        return false;
    }
    if (function != nullptr) {
        *function = it->second.first;
    }
    if (context != nullptr) {
        *context = it->second.second;
    }
    return true;
}

void Data::RegisterFunction(const char* name, NamedFunction function, void* context) {
    // Registering a name again replaces both the function and its context.
    functions_.insert_or_assign(std::string(nameOf(name)), std::make_pair(function, context));
}

void Data::UnregisterFunction(const char* name) {
    if (const auto it = functions_.find(nameOf(name)); it != functions_.end()) {
        functions_.erase(it);
    }
}

std::uint64_t Data::Reset() {
    DataMap_Clear(userAcl_);
    DataMap_Clear(userData_);

    // Drained to the end, the pool is as a fresh one.
    Q::AutoreleasePool::Instance()->drain();

    // Out of the map first, so that nothing reached from a group's destruction finds it.
    std::map<long long, Q::Group*> groups;
    groups.swap(groups_);
    for (const auto& [id, group] : groups) {
        group->release();
    }

    void* const noArgument = nullptr;
    return GetSignal("user/changed")->Emit(noArgument);
}

} // namespace vexilon
