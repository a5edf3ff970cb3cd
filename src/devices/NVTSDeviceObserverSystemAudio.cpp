/*
 * Listens for changes of the device list and of the default output, and reports them as
 * differences from the lists seen last. The hardware callback does no work itself: it queues a
 * pass on the main queue, which lists all devices again, compares them by device path, stores the
 * new lists and posts up to five notifications. Init takes the first lists and registers both
 * listeners; Deinit removes them. The state is a separate shared object, so a queued pass can tell
 * whether the observer still exists.
 */
#include "devices/NVTSDeviceObserverSystemAudio.h"

#include "core-audio/AudioHardware.h"
#include "devices/NVTSAudioDevice.h"
#include "devices/NVTSSystemObjectAddresses.h"
#include "dispatch/Dispatch.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"

#include <atomic>

NPL_DBG_MODULE("NVTSDeviceObserverSystemAudio");

const std::string NVTSDeviceObserverSystemAudio::SystemAudioInputsAddedNotification = "SystemAudioInputsAddedNotification";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioInputsRemovedNotification =
    "SystemAudioInputsRemovedNotification";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioOutputsAddedNotification =
    "SystemAudioOutputsAddedNotification";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioOutputsRemovedNotification =
    "SystemAudioOutputsRemovedNotification";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioOutputDefaultDeviceChanged =
    "SystemAudioOutputDefaultDeviceChanged";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioInputsKey = "inputs";
const std::string NVTSDeviceObserverSystemAudio::SystemAudioOutputsKey = "outputs";
const std::string NVTSDeviceObserverSystemAudio::MoreNotificationsComingKey = "moreComing";

namespace {

// One switch for all observers in the process, atomic because the hardware callback may read it on
// another thread.
std::atomic<bool> sCallbackEnabled{true};

using NVTSSystemObjectAddresses::kDefaultOutputAddress;
constexpr AudioObjectPropertyAddress kDevicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                     kAudioObjectPropertyElementMain};

// Entries of `list` whose device path is in no entry of `other`, in list order.
NVTSAudioDeviceBaseList Missing(const NVTSAudioDeviceBaseList& list, const NVTSAudioDeviceBaseList& other)
{
    // Only the device path counts: a device whose name or flags changed is not missing, and
    // entries of the list that share a path are reported or left out together.
    NVTSAudioDeviceBaseList missing;
    for (const auto& device : list) {
        bool found = false;
        for (const auto& o : other)
            if (o.mDevicePath == device.mDevicePath) {
                found = true;
                break;
            }
        if (!found)
            missing.push_back(device);
    }
    return missing;
}

NVTSAudioDeviceBase DefaultEntry(const NVTSAudioDeviceBaseList& outputs)
{
    // Searched from the back because the flagged copy of the default output is the last entry. An
    // empty record stands for no default.
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it)
        if (it->mIsSystemDefaultDevice)
            return *it;
    return {};
}

void Post(const std::string& name, const std::string& key, std::any value, bool moreComing)
{
    // The values are addresses, including that of the local moreComing, so they hold only while
    // the notification is being posted; an observer must copy what it keeps. A reader has to ask
    // for the exact pointer type: a device list for the added and removed posts, a string for the
    // default change.
    NVTSNotificationUserInfo info;
    info[key] = std::move(value);
    info[NVTSDeviceObserverSystemAudio::MoreNotificationsComingKey] = &moreComing;
    NVTSNotificationCenter::defaultNotificationCenter()->postNotification(name, info);
}

}  // namespace

// Its address is the listeners' client data, and a weak reference to it travels with each queued
// pass. It must therefore be owned by a shared_ptr, or weak_from_this would give an empty
// reference.
struct NVTSDeviceObserverSystemAudio::State : std::enable_shared_from_this<State> {
    bool initialized = false;
    NVTSAudioDeviceBaseList lastInputs;
    NVTSAudioDeviceBaseList lastOutputs;

    // Compares whole lists, so it does not matter which property changed or how many changes came
    // together. If two callbacks queue two passes for one change, the second finds equal lists and
    // posts nothing.
    void ChangePass()
    {
        using O = NVTSDeviceObserverSystemAudio;
        NVTSAudioDeviceBaseList inputs = NVTSAudioDevice::EnumInputs();
        NVTSAudioDeviceBaseList outputs = NVTSAudioDevice::EnumOutputs();
        NVTSAudioDeviceBaseList addedInputs = Missing(inputs, lastInputs);
        NVTSAudioDeviceBaseList removedInputs = Missing(lastInputs, inputs);
        NVTSAudioDeviceBaseList addedOutputs = Missing(outputs, lastOutputs);
        NVTSAudioDeviceBaseList removedOutputs = Missing(lastOutputs, outputs);
        const NVTSAudioDeviceBase newDefault = DefaultEntry(outputs);
        const NVTSAudioDeviceBase oldDefault = DefaultEntry(lastOutputs);
        // Two empty records compare equal, so having no default before and after is no change.
        // Switching between two devices that both stay connected gives empty differences and only
        // this flag.
        const bool defaultChanged = newDefault.mDevicePath != oldDefault.mDevicePath;
        // Store first: an observer of the posts may list again through a new pass.
        lastInputs = std::move(inputs);
        lastOutputs = std::move(outputs);

        if (!addedInputs.empty())
            Post(O::SystemAudioInputsAddedNotification, O::SystemAudioInputsKey, &addedInputs,
                 !removedInputs.empty() || !addedOutputs.empty() || !removedOutputs.empty());
        if (!removedInputs.empty())
            Post(O::SystemAudioInputsRemovedNotification, O::SystemAudioInputsKey, &removedInputs,
                 !addedOutputs.empty() || !removedOutputs.empty());
        if (!addedOutputs.empty())
            Post(O::SystemAudioOutputsAddedNotification, O::SystemAudioOutputsKey, &addedOutputs,
                 !removedOutputs.empty());
        // Unplugging a headset that was the default output and also had an input posts the removed
        // inputs (more coming), the removed outputs (more coming, as the default changed) and last
        // the new default.
        if (!removedOutputs.empty())
            Post(O::SystemAudioOutputsRemovedNotification, O::SystemAudioOutputsKey, &removedOutputs, defaultChanged);
        if (defaultChanged) {
            // This is the flagged entry's hardware id, so it carries the default-device suffix; it
            // is empty when no default is left.
            std::string identifier = newDefault.mHardwareId;
            Post(O::SystemAudioOutputDefaultDeviceChanged, O::SystemAudioOutputsKey, &identifier, false);
        }
    }
};

NVTSDeviceObserverSystemAudio::NVTSDeviceObserverSystemAudio() : mState(std::make_shared<State>()) {}

NVTSDeviceObserverSystemAudio::~NVTSDeviceObserverSystemAudio()
{
    if (mState->initialized)
        Deinit();
}

NVAVResult NVTSDeviceObserverSystemAudio::Init()
{
    NVAVResult result(1);
    // Taken before listening starts, so the first pass does not announce every device already
    // present as added.
    mState->lastInputs = NVTSAudioDevice::EnumInputs();
    mState->lastOutputs = NVTSAudioDevice::EnumOutputs();
    OSStatus status = AudioObjectAddPropertyListener(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                                     NVTSDeviceObserverAudioObjectPropertyListenerProc, mState.get());
    if (status != 0) {
        NPL_ERR("AudioObjectAddPropertyListener (kAudioHardwarePropertyDefaultOutputDevice) failed: %i", int(status));
        return NVAVResult(-5);
    }
    status = AudioObjectAddPropertyListener(kAudioObjectSystemObject, &kDevicesAddress,
                                            NVTSDeviceObserverAudioObjectPropertyListenerProc, mState.get());
    if (status != 0) {
        NPL_ERR("AudioObjectAddPropertyListener (kAudioHardwarePropertyDevices) failed: %i", int(status));
        // Leave nothing registered that the destructor would not remove.
        AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                          NVTSDeviceObserverAudioObjectPropertyListenerProc, mState.get());
        return NVAVResult(-5);
    }
    // Set only once both listeners are registered; Deinit and the destructor rely on it to know
    // that there are two to remove.
    mState->initialized = true;
    return result;
}

void NVTSDeviceObserverSystemAudio::Deinit()
{
    if (mState->initialized) {
        // A listener is identified by address, function and client data together, so these must
        // match the registration in Init. A failure is only logged, and the second removal is
        // tried regardless.
        OSStatus status = AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                                            NVTSDeviceObserverAudioObjectPropertyListenerProc,
                                                            mState.get());
        if (status != 0)
            NPL_ERR("AudioObjectRemovePropertyListener (kAudioHardwarePropertyDefaultOutputDevice) failed: %i",
                    int(status));
        status = AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &kDevicesAddress,
                                                   NVTSDeviceObserverAudioObjectPropertyListenerProc, mState.get());
        if (status != 0)
            NPL_ERR("AudioObjectRemovePropertyListener (kAudioHardwarePropertyDevices) failed: %i", int(status));
    }
    mState->initialized = false;
}

bool NVTSDeviceObserverSystemAudio::IsInitialized()
{
    return mState->initialized;
}

void NVTSDeviceObserverSystemAudio::EnableDeviceObserverCallback()
{
    sCallbackEnabled.exchange(true);
}

void NVTSDeviceObserverSystemAudio::DisableDeviceObserverCallback()
{
    // Changes during this time queue no pass, yet the stored lists stay as they were. The first
    // pass after enabling therefore reports them too; enabling alone starts none.
    sCallbackEnabled.exchange(false);
}

OSStatus NVTSDeviceObserverSystemAudio::NVTSDeviceObserverAudioObjectPropertyListenerProc(
    AudioObjectID, UInt32 numberAddresses, const AudioObjectPropertyAddress* addresses, void* clientData)
{
    // Checked when the hardware calls, not when the pass runs: a pass queued before disabling
    // still goes ahead.
    if (!sCallbackEnabled.load())
        return 0;
    // The addresses serve the log only; either property leads to the same full pass.
    if (numberAddresses > 0 && addresses) {
        if (addresses[0].mSelector == kAudioHardwarePropertyDevices)
            NPL_DBG("kAudioHardwarePropertyDevices changed");
        else if (addresses[0].mSelector == kAudioHardwarePropertyDefaultOutputDevice)
            NPL_DBG("kAudioHardwarePropertyDefaultOutputDevice changed");
    }
    // Called only while registered, so the state is alive here; the pass holds a weak reference.
    std::weak_ptr<State> state = static_cast<State*>(clientData)->weak_from_this();
    // Moves the listing and the posts to the main queue, away from the thread the hardware calls
    // on. A block still waiting when the observer is destroyed finds the state gone and does
    // nothing.
    dispatch_async(dispatch_get_main_queue(), [state] {
        if (auto alive = state.lock())
            alive->ChangePass();
    });
    return 0;
}
