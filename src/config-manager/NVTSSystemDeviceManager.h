// The configuration manager's view of the devices and applications that can become inputs
// and outputs. So far the part the manager itself calls: the input and output lists by item
// type, the user-visible outputs, lookups, the system default output and running a change
// without hearing the device changes it causes. Until the system-audio and application
// observers report to it, its lists are the ones last given to SetAvailableDevices.
// Threads: GUI thread only; no locks.
#pragma once

#include "mixer-config/model/NVTSSystemDevice.h"

#include <functional>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSSystemDeviceManager {
public:
    // The manager is a back pointer, not owned.
    explicit NVTSSystemDeviceManager(NVTSEngineConfigurationManager* configurationManager);
    NVTSSystemDeviceManager(const NVTSSystemDeviceManager&) = delete;
    NVTSSystemDeviceManager& operator=(const NVTSSystemDeviceManager&) = delete;

    // Replaces the listed devices (inputs of any item type, outputs with the default-output
    // entry last).
    void SetAvailableDevices(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs);

    // Item types 1 to 4 give that type's inputs; any other value all inputs (internal,
    // application, virtual, then system).
    NVTSSystemInputDeviceList GetAudioInputs(NVTSEngineItemType itemType) const;
    NVTSSystemInputDeviceList GetAllAudioInputs() const;
    // Callers pass item type 0: every output.
    NVTSSystemOutputDeviceList GetAudioOutputs(NVTSEngineItemType itemType) const;
    // Hardware, then virtual outputs, without the per-microphone "Cirro Mic <n>" outputs.
    NVTSSystemOutputDeviceList GetAllUserVisibleAudioOutputs() const;
    std::shared_ptr<NVTSSystemInputDevice> GetSystemAudioInputWithIdentifier(const std::string& identifier) const;
    std::shared_ptr<NVTSSystemOutputDevice> GetSystemAudioOutputWithIdentifier(const std::string& identifier) const;
    // The first output with the system-default flag: the default-output entry.
    std::shared_ptr<NVTSSystemOutputDevice> GetSystemDefaultOutput() const;

    // Runs the function with device changes ignored (also when it throws).
    void performIgnoringSystemDeviceChanges(const std::function<void()>& function);
    bool GetIsIgnoringSystemDeviceChanges() const { return mIgnoringDeviceChanges; }

    static bool IsRunningOnMac() { return true; }
    static bool IsRunningOnWindows() { return false; }

private:
    bool mIgnoringDeviceChanges = false;
    NVTSSystemInputDeviceList mInputs;
    NVTSSystemOutputDeviceList mOutputs;
    NVTSEngineConfigurationManager* mConfigurationManager;
};
