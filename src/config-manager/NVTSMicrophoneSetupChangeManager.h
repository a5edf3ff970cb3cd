// Decides when the microphone-replacement overlay is due (every microphone of ours that the
// configuration was set up for is gone and another one of ours is connected) and carries the
// replacement out: the missing microphone's channel goes, the new one's channel comes first,
// and a monitor mix that played to the missing microphone plays to the new one's output.
// Serial numbers are compared: those of the configuration's microphone channels and those the
// USB device observer sees (DFU-mode microphones included). Nothing is cached.
//
// Threads: the GUI thread. Set usbDeviceObserver before the first query.
#pragma once

#include <memory>
#include <set>
#include <string>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;

class NVTSMicrophoneSetupChangeManager {
public:
    explicit NVTSMicrophoneSetupChangeManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSMicrophoneSetupChangeManager() = default;

    std::set<std::string> GetSerialNumbersOfConfiguredMicrophones();
    std::set<std::string> GetSerialNumbersOfObservedMicrophones();
    bool SystemHasUnconfiguredNorvaneMics();
    bool AllConfiguredNorvaneMicsAreDisconnected();
    bool ShouldShowMicReplacementOverlay();
    // Always false on this platform.
    bool ShouldShowTooManyMicsOverlay();
    // Does nothing when no microphone of ours is among the unconfigured inputs.
    void ReplaceFirstMissingMicWithConnectedMic();

    std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver;

private:
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager;
};
