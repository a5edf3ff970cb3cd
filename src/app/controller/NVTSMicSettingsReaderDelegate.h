// The application's listener to the microphone settings reader: every change a microphone
// reports is carried to the GUI thread and stored in the channel of that microphone through
// the configuration manager, which announces the changed keys. A channel matches when its
// identifier equals the microphone's; otherwise the first channel whose identifier contains
// the microphone's (or the reverse); empty identifiers match nothing.
// Threads: created and destroyed on the GUI thread; the reader calls
// norvaneMicrophoneHardwareSettingDidChange on its polling thread.
#pragma once

#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"

#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSMicParamsForwarder;
struct NVTSMicChangeParams;

class NVTSMicSettingsReaderDelegate : public NVTSNorvaneMicHardwareSettingsObserver {
public:
    explicit NVTSMicSettingsReaderDelegate(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    // Pending changes are dropped with the forwarder; their queued deliveries never arrive.
    ~NVTSMicSettingsReaderDelegate() override;

    void norvaneMicrophoneHardwareSettingDidChange(const std::string& deviceIdentifier,
                                                   const NVTSNorvaneMicHardwareSettings& settings,
                                                   const std::vector<std::string>& changedKeys) override;
    // GUI thread: applies one change; a change no channel matches is dropped.
    void processSettingsChangeOnMainThread(const NVTSMicChangeParams& change);

private:
    NVTSMicParamsForwarder* mForwarder;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};
