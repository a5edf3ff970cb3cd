// The mixer configuration in memory: the channels (plain inputs and input groups), the mix
// outputs, the file-format version and the buffer setting, with lookups and edits.
// Threads: GUI thread only; no locks. Held through std::shared_ptr.
#pragma once

#include "mixer-config/model/NVTSEngineBufferSetting.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Owns its channels and outputs through shared pointers and hands out single items as weak ones,
// so a caller must lock a result and test it before use. The implicit copy constructor would copy
// pointers, not items: both configurations would then share the same channels, outputs and buffer
// setting.
class NVTSEngineConfiguration {
public:
    NVTSEngineConfiguration();

    // Counts a group as one channel, whatever the number of its members; valid indexes run from 0
    // to this value minus 1.
    uint64_t getInputCount() const { return mInputs.size(); }
    uint64_t getOutputCount() const { return mOutputs.size(); }
    uint64_t getActiveOutputCount() const;
    const NVTSInputConfigurationList& GetInputs() const { return mInputs; }
    // Gives direct access to the list, past the null and range checks of insertOutput. Code that
    // edits through it must keep null entries out, and adding or removing outputs can invalidate
    // iterators held elsewhere.
    NVTSOutputConfigurationList& GetOutputs() { return mOutputs; }
    NVTSInputConfigurationGroupList GetInputGroups() const;
    // Each top-level entry, followed by its members when it is a group.
    NVTSInputConfigurationList GetAllInputsDeep() const;
    // Plain top-level entries, and each group's members in place of the group.
    NVTSInputConfigurationList GetPlainInputsDeep() const;

    NVTSInputConfigurationWeakPtr getInputAtIndex(uint64_t index) const;
    std::weak_ptr<NVTSInputConfigurationGroup> getInputGroupAtIndex(uint64_t index) const;
    std::weak_ptr<NVTSOutputConfiguration> getOutputAtIndex(uint64_t index) const;

    // The identifier lookups match case exactly, unlike GetHasAnyInputsWithIDs, and give an empty
    // pointer when nothing matches.
    NVTSInputConfigurationWeakPtr getInputWithID(const std::string& identifier) const;
    std::weak_ptr<NVTSInputConfigurationGroup> GetInputGroupWithID(const std::string& identifier) const;
    NVTSInputConfigurationWeakPtr GetChildInputWithID(const std::string& identifier) const;
    std::weak_ptr<NVTSInputConfigurationGroup> GetInputGroupWithChildInputID(const std::string& identifier) const;
    // Gives mInvalidIndex when no top-level entry matches, so compare with that before doing
    // arithmetic on the result: adding 1 to it would wrap round to 0, a valid insert position.
    uint64_t GetIndexOfInputWithID(const std::string& identifier) const;
    // Compares without regard to the case of ASCII letters.
    bool GetHasAnyInputsWithIDs(const std::vector<std::string>& identifiers) const;
    // With matchSecondary set, only the secondary identifier is compared; the primary one is not
    // tried as a fallback.
    std::weak_ptr<NVTSOutputConfiguration> getOutputWithID(const std::string& identifier, bool matchSecondary) const;
    std::string GetOutputIDForMixerID(const std::string& mixerID) const;
    std::string GetSecondaryOutputIDForMixerID(const std::string& mixerID) const;

    // Inserts refuse an index above the count (log line, no change, empty result).
    NVTSInputConfigurationWeakPtr insertInput(const std::string& identifier, const std::string& name,
                                              NVTSEngineItemType itemType, uint64_t index);
    // Shares ownership of an item built elsewhere. Nothing is returned, so a refused null or index
    // shows only in the assertion or the log.
    void insertInput(std::shared_ptr<NVTSInputConfiguration> input, uint64_t index);
    void insertInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group, uint64_t index);
    void removeInputAtIndex(uint64_t index);
    // Releases the groups too, and their members with them unless something else still owns them.
    void clearInputs() { mInputs.clear(); }
    // Both indexes must be below the count; otherwise refused with a log line.
    void MoveInputAtIndexToIndex(uint64_t from, uint64_t to);

    // Both overloads need the identifier of an existing group and return an empty pointer
    // otherwise.
    NVTSInputConfigurationWeakPtr AddInputToGroup(const std::string& identifier, const std::string& name,
                                                  NVTSEngineItemType itemType, const std::string& groupIdentifier);
    NVTSInputConfigurationWeakPtr AddInputToGroup(const NVTSSystemInputDevice& device,
                                                  const std::string& groupIdentifier);
    void removeInputFromGroup(const std::string& inputIdentifier, const std::string& groupIdentifier);

    std::weak_ptr<NVTSOutputConfiguration> insertOutput(const std::string& identifier, const std::string& name,
                                                        NVTSEngineItemType itemType, const std::string& mixerID,
                                                        NVTSAudioOutputTerminalType terminalType, uint64_t index);
    void insertOutput(std::shared_ptr<NVTSOutputConfiguration> output, uint64_t index);
    void removeOutputAtIndex(uint64_t index);

    // The filter calls below accept a group's identifier as well as an input's. An unknown
    // identifier is no error: reads give 0 or null and edits do nothing.
    uint64_t GetFilterCountForInputWithID(const std::string& identifier) const;
    void AddFilterConfigurationForInputWithID(const std::string& identifier,
                                              std::shared_ptr<NVTSFilterConfiguration> filter);
    void InsertFilterConfigurationAtIndexForInputWithID(const std::string& identifier, uint64_t index,
                                                        std::shared_ptr<NVTSFilterConfiguration> filter);
    void SetFilterConfigurationAtIndexForInputWithID(const std::string& identifier, uint64_t index,
                                                     std::shared_ptr<NVTSFilterConfiguration> filter);
    void SetFilterConfigurationForInputFilterWithID(const std::string& identifier, const std::string& filterID,
                                                    std::shared_ptr<NVTSFilterConfiguration> filter);
    std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationAtIndexForInputWithID(const std::string& identifier,
                                                                                          uint64_t index) const;
    void RemoveFilterConfigurationAtIndexForInputWithID(const std::string& identifier, uint64_t index);
    NVTSFilterConfigurationList GetAllFilterConfigurations() const;
    void RemoveAllFilterConfigurationsWithPluginIDs(const std::vector<std::string>& pluginIDs);

    // These accessors need mBufferSetting to be non-null. The setters write into the shared
    // object, so whoever else holds that pointer sees the new size, and they accept any value
    // without a range check.
    uint32_t getInputBufferSizeMSec() const { return mBufferSetting->mInputBufferSizeMSec.count(); }
    void setInputBufferSizeMSec(uint32_t ms) { mBufferSetting->mInputBufferSizeMSec = NVTSMilliseconds(ms); }
    uint32_t getOutputBufferSizeMSec() const { return mBufferSetting->mOutputBufferSizeMSec.count(); }
    void setOutputBufferSizeMSec(uint32_t ms) { mBufferSetting->mOutputBufferSizeMSec = NVTSMilliseconds(ms); }
    uint32_t getMixerBufferSizeMSec() const { return mBufferSetting->mMixerBufferSizeMSec.count(); }
    void setMixerBufferSizeMSec(uint32_t ms) { mBufferSetting->mMixerBufferSizeMSec = NVTSMilliseconds(ms); }

    // Being a const member, it removes the implicit copy assignment, so one configuration cannot
    // be assigned over another; replace the shared pointer instead.
    const uint64_t mInvalidIndex = UINT64_MAX;
    // The order of this list is the channel order that the index calls use. It is public, so
    // direct edits must keep null entries out themselves.
    NVTSInputConfigurationList mInputs;
    NVTSOutputConfigurationList mOutputs;
    // 0 until the configuration is read from or written to a file.
    int32_t mVersion = 0;
    // Set by the constructor; anyone replacing it must supply a non-null pointer.
    std::shared_ptr<NVTSEngineBufferSetting> mBufferSetting;
};

using NVTSEngineConfigurationPtr = std::shared_ptr<NVTSEngineConfiguration>;
