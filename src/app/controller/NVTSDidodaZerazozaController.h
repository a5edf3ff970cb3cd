// Keeps the sample recorder usable on microphone channels: when all effects of a microphone
// channel are switched off for the monitor or stream mix, the effects are bypassed one by one,
// and while the recorder (the first effect) plays it keeps running and the microphone stays
// audible in the monitor mix. At start every recorder is stopped and rewound; a playing one
// restarts when the effect chain, the system inputs or the monitor output change. An effect
// switched off remembers the mixes it lost and gets exactly those back when switched on.
// Threads: GUI thread only.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSSystemAudioObserverInterface.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class NVTSDidodaZerazozaController;
class NVTSEngineConfigurationManager;
class NVTSInputConfiguration;
class NVTSInputConfigurationGroup;
class NVTSPluginParameterCommunication;

// The controller's own listener; the controller owns it.
class NVTSDidodaZerazozaConfigObserver : public NVTSConfigurationObserverInterface,
                                         public NVTSSystemAudioObserverInterface {
public:
    explicit NVTSDidodaZerazozaConfigObserver(NVTSDidodaZerazozaController* controller) : mController(controller) {}

    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override;
    void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on) override;
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool bypassed) override;
    void didAddFilterToInput(const std::string& inputID, const std::string& filterID) override;
    void didChangeFilterPosition(const std::string& inputID, const std::string& filterID, size_t from,
                                 size_t to) override;
    void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override;
    void systemInputsChanged() override;

private:
    NVTSDidodaZerazozaController* mController;
};

class NVTSDidodaZerazozaController {
public:
    static const char* const kDidodaZerazozaPluginID;

    // Stops and rewinds every microphone's recorder, applies the stored all-effects switches
    // and registers its observer with the manager.
    explicit NVTSDidodaZerazozaController(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    // Unregisters its observer.
    virtual ~NVTSDidodaZerazozaController();
    NVTSDidodaZerazozaController(const NVTSDidodaZerazozaController&) = delete;
    NVTSDidodaZerazozaController& operator=(const NVTSDidodaZerazozaController&) = delete;

    // The all-effects switch of one mix of a microphone channel, effect by effect.
    void didChangeFilterBypassStateForInputAndMixer(const std::string& groupID, const std::string& mixerID,
                                                    bool bypassed);
    // Re-applies the switches of every microphone channel; a playing recorder starts again.
    void updateMixerBypassCallback();
    void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool active);
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    void resetPlayHead(const std::string& inputID, const std::string& filterID);
    // 0 when either id is empty.
    float getDidodaZerazozaParameterInfo(const std::string& inputID, const std::string& filterID,
                                         const std::string& parameterName);

private:
    struct Channel {
        std::shared_ptr<NVTSInputConfigurationGroup> group;
        std::shared_ptr<NVTSInputConfiguration> microphone;
        std::string firstEffectID;
    };
    // A microphone channel whose microphone has at least one effect.
    bool GetChannel(const std::shared_ptr<NVTSInputConfigurationGroup>& group, Channel& channel) const;
    float PlayingValue(const Channel& channel);
    // Applies the stored switches of the channel; a playing recorder starts again.
    void ReapplyChannel(const Channel& channel);
    // Remembers the monitor and stream membership of every effect of the microphone channels.
    void RememberEffectMixes();

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSDidodaZerazozaConfigObserver> mObserver;
    NVTSPluginParameterCommunication* mParameters;
    // Effect id to its monitor and stream membership as last seen / as lost when switched off.
    std::map<std::string, std::set<std::string>> mKnownMixes;
    std::map<std::string, std::set<std::string>> mLostMixes;
};
