#pragma once

#include <cstdint>

namespace vexilon {

// An object on the data store's list of registered objects: api::VX_CallRegisteredObjects
// calls OnCall of every listed object, api::VX_ReleaseRegisteredObjects calls OnRelease of
// every listed object whose state is 1. The list does not own its objects.
class RegisteredObject {
public:
    virtual ~RegisteredObject() = default;
    virtual void OnCall() = 0;
    virtual void OnRelease() = 0;

    std::int32_t state = 0;

protected:
    RegisteredObject() = default;
    RegisteredObject(const RegisteredObject&) = default;
    RegisteredObject& operator=(const RegisteredObject&) = default;
};

} // namespace vexilon

namespace api {

// The audio-busy flag that the tone player, voice playback and voice recording take before
// they use the audio device. True (and the flag set) when it was clear.
[[nodiscard]] bool VX_AcquireAudio();
void VX_ReleaseAudio();
// Sets the flag whatever it was.
void VX_SetAudioBusy();
[[nodiscard]] bool VX_IsAudioBusy();

// Appends the object to the store's list (null ignored).
void VX_RegisterObject(vexilon::RegisteredObject* object);
// In list order.
void VX_CallRegisteredObjects();
void VX_ReleaseRegisteredObjects();

// Empties the profile maps and releases the store's groups, then emits "user/changed";
// registrations, variables, settings, events and services survive. The account and sign-in
// windows call it before a new login is saved.
void VX_ResetData();

// Deletes the data store, when there is one, and the domain model's debug counters.
void VX_Shutdown();

// The localisation hook of the core: the text unchanged.
[[nodiscard]] const char* VX_LocalizedString(const char* text);

} // namespace api
