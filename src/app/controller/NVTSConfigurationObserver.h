// The application's one listener to the configuration manager, the system device lists and
// the mixing engine: it passes every configuration event on to the main window, the monitoring
// manager and the control-surface service, and it carries five mixer policies:
// - the microphone-effects mix follows the stream mix (at run time, and in the configuration
//   the engine applies to the microphone-effects mixer, built from copies);
// - new microphones start at half volume and muted in the monitor mix, and our microphones get
//   the sample recorder first in their effect chain;
// - a microphone's hardware mute switches its monitor-mix effects off, and unmuting switches
//   exactly those on again;
// - the monitor mix moves to the system default output when its device is gone (preference);
// - the notification "restartAudioEngine" restarts the engine two seconds later.
// Threads: GUI thread only, except the notification handler, which runs on the poster's
// thread and only schedules the restart on the main queue.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSSystemAudioObserverInterface.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class NVTSDeviceObserverUSB;
class NVTSEngineConfiguration;
class NVTSEngineConfigurationManager;
class NVTSMainWindow;
class NVTSMonitoringManager;
class NVTSPadlumeCommunicationService;
class NVTSUSBSettingsReader;

class NVTSConfigurationObserver : public NVTSConfigurationObserverInterface,
                                  public NVTSSystemAudioObserverInterface,
                                  public NVTSAudioEngineDelegate {
public:
    // The service may be null. Registers the "restartAudioEngine" handler.
    NVTSConfigurationObserver(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                              NVTSPadlumeCommunicationService* service,
                              std::shared_ptr<NVTSMonitoringManager> monitoringManager);
    // Unregisters the restart handler; a restart already scheduled then does nothing.
    virtual ~NVTSConfigurationObserver();
    NVTSConfigurationObserver(const NVTSConfigurationObserver&) = delete;
    NVTSConfigurationObserver& operator=(const NVTSConfigurationObserver&) = delete;

    void didAddInputWithIdentifier(size_t index, const std::string& inputID) override;
    void didAddOutputWithIdentifier(size_t index, const std::string& outputID) override;
    void didRemoveInputWithIdentifier(size_t index, const std::string& inputID) override;
    void didRemoveOutputWithIdentifier(size_t index, const std::string& outputID) override;
    void didMoveInputWithIdentifier(size_t index, const std::string& inputID) override;
    void didEnableInputWithIdentifier(const std::string& inputID) override;
    void didDisableInputWithIdentifier(const std::string& inputID) override;
    void didEnableOutputWithIdentifier(const std::string& outputID) override;
    void didDisableOutputWithIdentifier(const std::string& outputID) override;
    void didChangeValueForKeyOnInputWithIdentifier(const NVAVPropertyKVPair& pair, const std::string& inputID) override;
    void didChangeValueForKeyOnOutputWithIdentifier(const NVAVPropertyKVPair& pair,
                                                    const std::string& outputID) override;
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume) override;
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) override;
    void didChangeNameForInput(const std::string& inputID, const std::string& name) override;
    void didChangeInputToInputWithID(const std::string& oldID, const std::string& newID) override;
    void hardwareDidChangeValueForUSBSetting(const std::string& inputID, const std::string& key) override;
    void didLoadActiveConfiguration() override;
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override;
    void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                        double volume) override;
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted) override;
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID) override;
    void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on) override;
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool bypassed) override;
    void didAddFilterToInput(const std::string& inputID, const std::string& filterID) override;
    void didChangeFilterPosition(const std::string& inputID, const std::string& filterID, size_t from,
                                 size_t to) override;
    void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override;

    void systemInputsChanged() override;
    void systemOutputsChanged() override;

    // The given configuration itself for every mixer but the microphone-effects mixer, which
    // gets a configuration of its own built from copies (the given one is left unchanged).
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string& mixerID) override;
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& deviceID) override;
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& deviceID) override;

    // Set by the controller.
    void SetMainWindow(NVTSMainWindow* window) { mMainWindow = window; }
    void SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer) { mDeviceObserverUSB = std::move(observer); }
    void SetUSBSettingsReader(std::shared_ptr<NVTSUSBSettingsReader> reader);

    // Hands the reader the present microphones and reports each one to usage tracking.
    void UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    // How an input is routed into the microphone-effects mix; false (outputs untouched) when
    // the manager does not know the input. The flag mutes the control-surface application.
    bool getInputRoutingParamsForMicFxMixer(const std::string& inputID, bool& available, bool& muted,
                                            double& volume, bool muteControlSurfaceApp);
    // Puts the sample recorder first in every enabled microphone input of the configuration.
    void AddDidodaZerazozaToConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration);
    void HandleMuteButtonForMicrophoneInputWithID(const std::string& inputID);
    void AddAutoMutedEffectForInput(const std::string& inputID, const std::string& filterID);
    // Switches the input's remembered effects on again (no engine push); true when there were any.
    bool ReenableAutoMutedEffectsForInput(const std::string& inputID);
    void ReenableAutoMutedEffectsForAllInputs();
    // With the preference on, a monitor-mix output whose device is gone takes the last
    // default device among the user-visible outputs.
    void processLocalOutputAvailability(std::shared_ptr<NVTSEngineConfiguration> configuration, bool notify);

    const std::map<std::string, std::set<std::string>>& GetAutoMutedEffects() const { return mAutoMutedEffects; }

private:
    std::shared_ptr<NVTSEngineConfiguration> MicrophoneFXConfiguration(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    void MirrorVolumeToMicrophoneFX(const std::string& inputID, const std::string& mixerID, double volume);
    void MirrorMuteToMicrophoneFX(const std::string& inputID, const std::string& mixerID, bool muted);

    std::shared_ptr<NVTSUSBSettingsReader> mUSBSettingsReader;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    NVTSMainWindow* mMainWindow = nullptr;
    NVTSPadlumeCommunicationService* mService = nullptr;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    std::shared_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    std::map<std::string, std::set<std::string>> mAutoMutedEffects;
    NVTSNotificationCenter::observer_itr_t mRestartRegistration{};
    // Lives as long as the hub: a scheduled restart finding it gone does nothing.
    std::shared_ptr<int> mLifeToken = std::make_shared<int>(0);
};
