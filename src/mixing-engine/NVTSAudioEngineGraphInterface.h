// One mix's audio graph as its owner sees it: start and stop, gains and the output volume, inputs
// added and removed, the effect chain of an input, levels and the diagram text. Implemented by
// the graph on one output device and by the relay that joins a mix's primary and monitor graphs.
// Threads: the GUI thread (the graph mixer's thread), except where an implementation says more.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSAudioGraphMixerInput;
class NVTSAudioPluginInstanceBase;
class NVTSFilterConfiguration;

// A graph's one-shot request to be rebuilt, with the input that caused it (empty: the graph as
// a whole). Called on the main thread.
using StreamChangedBlock = std::function<void(const std::string& inputID)>;

class NVTSAudioEngineGraphInterface {
public:
    virtual OSStatus start() = 0;
    virtual OSStatus stop() = 0;
    virtual void SetGainForInputWithIdentifier(const std::string& inputID, double gain) = 0;
    // 0 for a free slot.
    virtual float GetGainForInputAtIndex(unsigned long index) const = 0;
    virtual void SetOutputVolume(float volume) = 0;
    virtual float GetOutputVolume() const = 0;
    // 0 also when every slot is taken.
    virtual OSStatus AddInput(std::shared_ptr<NVTSAudioGraphMixerInput> input) = 0;
    // 0 also when no slot holds the input.
    virtual OSStatus RemoveInputWithID(std::string inputID) = 0;
    virtual std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                                const std::string& filterConfigID) = 0;
    virtual void UpdateFiltersForInputWithID(std::string inputID,
                                             std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters) = 0;
    virtual void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                                    const std::vector<uint8_t>& settings) = 0;
    virtual void UpdateEnabledForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                                   bool enabled) = 0;
    virtual std::set<std::string> GetActiveFilterConfigIDs() = 0;
    // Display levels 0 to 1; both 0 when the input has no bus.
    virtual void GetLevelsForInput(const std::string& inputID, double& left, double& right) const = 0;
    virtual void GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left,
                                            double& right) const = 0;
    virtual void GetLevelsForOutput(double& left, double& right) const = 0;
    virtual std::string GetD2DescriptionString(std::string nodeName, std::string mixID, std::string label) const = 0;
    virtual ~NVTSAudioEngineGraphInterface() = default;
};
