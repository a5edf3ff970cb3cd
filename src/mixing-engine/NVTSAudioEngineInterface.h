// What the configuration manager asks of the mixing engine: bring the mixers in line with a
// configuration, start and stop mixing, reach a mix's mixer, forward mutes, output levels,
// output and monitoring devices, effect state bytes, and read levels. The platform engine
// implements it; tests put a recording engine in its place.
// Threads: GUI thread.
#pragma once

#include "device-support/NVAVResult.h"
#include "mixer-config/model/NVTSEngineItemType.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSAudioMixerBase;
class NVTSEngineConfiguration;
class NVTSInputConfiguration;
class NVTSOutputConfiguration;

class NVTSAudioEngineInterface {
public:
    virtual ~NVTSAudioEngineInterface() = default;

    virtual void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration) = 0;
    virtual NVAVResult StartMixing() = 0;
    virtual void StopMixing() = 0;
    // Set by StartMixing, cleared by StopMixing.
    virtual bool GetIsMixing() const = 0;

    virtual std::shared_ptr<NVTSAudioMixerBase> GetMixerWithIdentifier(const std::string& mixerID) const = 0;
    virtual void UpdateMixersAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                const std::shared_ptr<NVTSInputConfiguration>& input,
                                                const std::string& oldIdentifier) = 0;
    virtual void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                                    const std::vector<uint8_t>& settings) = 0;

    // Only while mixing: the mix's mixer silences the input or restores the configuration's
    // volume for the mix.
    virtual void SetMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted,
                                 const std::shared_ptr<NVTSInputConfiguration>& input) = 0;
    virtual void SetMuteForOutput(bool muted, const std::shared_ptr<NVTSOutputConfiguration>& output) = 0;
    virtual void SetOutputVolumeForMixerWithID(const std::string& mixerID, double volume) = 0;
    virtual void SetOutputIdentifierForMixerWithID(const std::string& deviceID, NVTSEngineItemType itemType,
                                                   const std::string& mixerID) = 0;
    virtual void SetSecondaryOutputIdentifierForMixerWithID(const std::string& deviceID,
                                                            const std::string& mixerID) = 0;
    virtual void SetMonitorIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID) = 0;
    virtual void RemoveMonitorDeviceForMixerWithID(const std::string& mixerID) = 0;
    virtual std::string GetMonitorIdentifierForMixerWithID(const std::string& mixerID) const = 0;

    // Levels 0 to 1; both values are set to 0 first.
    virtual void GetCurrentSoundLevel(const std::string& inputID, const std::string& mixerID, double& left,
                                      double& right) const = 0;
    virtual void GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, const std::string& mixerID,
                                                double& left, double& right) const = 0;
    virtual void GetCurrentOutputSoundLevel(const std::string& mixerID, double& left, double& right) const = 0;

    // Whether the main window's level meters are shown: while they are, every device a mix uses
    // runs, whether or not anything heard or recorded needs it.
    virtual void SetLevelMetersShown(bool /*shown*/) {}
    // Whether a client of the control surface hears the level notifications: while one does,
    // every device a mix uses runs too, as for the window's meters.
    virtual void SetLevelNotificationsListened(bool /*listened*/) {}
};
