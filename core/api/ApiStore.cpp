#include "core/api/ApiStore.h"

#include "core/api/Data.h"
#include "core/api/Debug.h"

namespace api {

bool VX_AcquireAudio() {
    vexilon::Data* data = vexilon::Data::Instance();
    if (data->AudioBusy()) {
        return false;
    }
    data->SetAudioBusy(true);
    return true;
}

void VX_ReleaseAudio() {
    vexilon::Data::Instance()->SetAudioBusy(false);
}

void VX_SetAudioBusy() {
    vexilon::Data::Instance()->SetAudioBusy(true);
}

bool VX_IsAudioBusy() {
    return vexilon::Data::Instance()->AudioBusy();
}

void VX_RegisterObject(vexilon::RegisteredObject* object) {
    if (object != nullptr) {
        vexilon::Data::Instance()->RegisteredObjects().push_back(object);
    }
}

void VX_CallRegisteredObjects() {
    // A copy, so that an object that registers another while it is called cannot
    // invalidate the walk.
    const std::vector<vexilon::RegisteredObject*> objects =
        vexilon::Data::Instance()->RegisteredObjects();
    for (vexilon::RegisteredObject* object : objects) {
        object->OnCall();
    }
}

void VX_ReleaseRegisteredObjects() {
    const std::vector<vexilon::RegisteredObject*> objects =
        vexilon::Data::Instance()->RegisteredObjects();
    for (vexilon::RegisteredObject* object : objects) {
        if (object->state == 1) {
            object->OnRelease();
        }
    }
}

void VX_ResetData() {
    vexilon::Data::Instance()->Reset();
}

void VX_Shutdown() {
    // Each ends through the guard that installed it, which then holds nothing.
    vexilon::Data::DestroyInstance();
    Q::Debug::DestroyInstance();
}

const char* VX_LocalizedString(const char* text) {
    return text;
}

} // namespace api
