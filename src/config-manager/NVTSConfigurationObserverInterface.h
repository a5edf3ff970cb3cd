// Callbacks of the configuration manager's observers; each has an empty default body so an
// observer overrides only what it needs. Observers are registered as weak pointers.
// Threads: called synchronously on the GUI thread after the change is complete, except the
// two "will" callbacks, which come before it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct NVAVPropertyKVPair;

class NVTSConfigurationObserverInterface {
public:
    virtual void didAddInputWithIdentifier(size_t /*index*/, const std::string& /*identifier*/) {}
    virtual void didAddOutputWithIdentifier(size_t /*index*/, const std::string& /*identifier*/) {}
    virtual void willRemoveInputWithIdentifier(size_t /*index*/, const std::string& /*identifier*/) {}
    virtual void didRemoveInputWithIdentifier(size_t /*index*/, const std::string& /*identifier*/) {}
    virtual void didRemoveOutputWithIdentifier(size_t /*index*/, const std::string& /*identifier*/) {}
    virtual void didMoveInputWithIdentifier(size_t /*newIndex*/, const std::string& /*identifier*/) {}
    virtual void didEnableInputWithIdentifier(const std::string& /*identifier*/) {}
    virtual void didDisableInputWithIdentifier(const std::string& /*identifier*/) {}
    virtual void didEnableOutputWithIdentifier(const std::string& /*identifier*/) {}
    virtual void didDisableOutputWithIdentifier(const std::string& /*identifier*/) {}
    virtual void didChangeValueForKeyOnInputWithIdentifier(const NVAVPropertyKVPair& /*pair*/, const std::string& /*identifier*/) {}
    virtual void didChangeValueForKeyOnOutputWithIdentifier(const NVAVPropertyKVPair& /*pair*/, const std::string& /*identifier*/) {}
    virtual void didChangeVolumeForInput(const std::string& /*inputID*/, const std::string& /*mixerID*/, double /*volume*/) {}
    virtual void didChangeMuteForInput(const std::string& /*inputID*/, const std::string& /*mixerID*/, bool /*muted*/) {}
    virtual void didChangeNameForInput(const std::string& /*inputID*/, const std::string& /*name*/) {}
    virtual void didChangeInputToInputWithID(const std::string& /*oldID*/, const std::string& /*newID*/) {}
    virtual void hardwareDidChangeValueForUSBSetting(const std::string& /*inputID*/, const std::string& /*key*/) {}
    virtual void didLoadActiveConfiguration() {}
    virtual void didChangeMixerToOutputWithID(const std::string& /*mixerID*/, const std::string& /*outputID*/) {}
    virtual void didChangeVolumeForOutputWithID(const std::string& /*mixerID*/, const std::string& /*outputID*/, double /*volume*/) {}
    virtual void didSetOutputNodeMutedForMixer(const std::string& /*mixerID*/, bool /*muted*/) {}
    virtual void didSetMonitorIdentifierForMixer(const std::string& /*mixerID*/, const std::string& /*monitorID*/) {}
    virtual void didChangeFilterState(const std::string& /*inputID*/, const std::string& /*filterID*/, bool /*on*/) {}
    virtual void didChangeFilterBypassStateForInputAndMixer(const std::string& /*inputID*/, const std::string& /*mixerID*/, bool /*bypassed*/) {}
    virtual void didAddFilterToInput(const std::string& /*inputID*/, const std::string& /*filterID*/) {}
    virtual void didChangeFilterPosition(const std::string& /*inputID*/, const std::string& /*filterID*/, size_t /*from*/, size_t /*to*/) {}
    virtual void willRemoveFilterFromInput(const std::string& /*inputID*/, const std::string& /*filterID*/) {}
    virtual void didRemoveFilterFromInput(const std::string& /*inputID*/, const std::string& /*filterID*/) {}

protected:
    ~NVTSConfigurationObserverInterface() = default;  // owned and destroyed through their own pointers
};

using NVTSConfigurationObserverPtr = std::weak_ptr<NVTSConfigurationObserverInterface>;
