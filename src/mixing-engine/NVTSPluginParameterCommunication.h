// The process-wide access to the effect plug-ins running in the graphs: parameters by name,
// bypass per mix, state blobs (binary property lists of the unit's class info), default states,
// and JSON messages to listeners whenever a plug-in announces a parameter change.
//
// Every graph registers, per input slot, its effect-node list under (mix id, input id) and
// unregisters it before the slot's chain is rebuilt or the graph goes: an unregistered list is
// dropped, so nothing here reaches a unit of a disposed graph or chain.
//
// Threads: everything on the GUI thread (the notices arrive on the run loop of the thread that
// created the instance), except the broadcaster, which any thread may use. A listener must not
// add or remove listeners from inside its callback.
#pragma once

#include "audio-toolbox/AudioUnitUtilities.h"
#include "core-foundation/CFPropertyList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class NVTSAudioEngineGraphNode;
class NVTSFilterConfiguration;

class NVTSPluginParameterCommunicationListener {
public:
    virtual void pluginParameterCommunicationCallback(const std::string& message) = 0;

protected:
    ~NVTSPluginParameterCommunicationListener() = default;
};

class NVTSPluginParameterCommunicationBroadcaster {
public:
    ~NVTSPluginParameterCommunicationBroadcaster();
    void addPluginParameterListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener);
    // Every entry of that listener; for a listener already gone, every entry whose listener is gone.
    void removePluginParameterListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener);
    void removeAllPluginParameterListener();
    // To every live listener, in the order added, under the list's mutex.
    void sendPluginParameterMessage(const std::string& message);

private:
    std::vector<std::weak_ptr<NVTSPluginParameterCommunicationListener>> mListeners;
    std::mutex mListenersMutex;
};

class NVTSPluginParameterCommunication {
public:
    typedef std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> NodeList;
    typedef std::vector<uint8_t> State;

    static NVTSPluginParameterCommunication* getPluginParameterCommunicationInstance();
    static void deletePluginParameterCommunicationInstance();

    void addListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener);
    void removeListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener);

    // A null or empty list or an empty input id registers nothing.
    void startListeningToParametersForFiltersFromInput(const std::string& inputID, const NodeList* nodes,
                                                       const std::string& mixerID);
    // Removes exactly what the start for the pair registered, and the pair's node list.
    void stopListeningToParametersForFiltersFromInput(const std::string& inputID, const std::string& mixerID);

    // 0 when there is no such plug-in or parameter, or the read fails.
    float getPluginParameterValueWithName(const std::string& inputID, const std::string& pluginID,
                                          const std::string& parameterName);
    // Sets it in every mix that has the input; the state of the last unit set, empty when none.
    State setPluginParameterWithName(const std::string& inputID, const std::string& pluginID,
                                     const std::string& parameterName, float value);
    State setPluginParameterWithNameForMixerID(const std::string& mixerID, const std::string& inputID,
                                               const std::string& pluginID, const std::string& parameterName,
                                               float value);
    void setBypassStateForPluginAndMixerID(const std::string& mixerID, const std::string& inputID,
                                           const std::string& pluginID, bool bypass);
    // The state of the monitor mix's first node with that name.
    State getDefaultPluginState(const std::string& nodeName);
    // The configuration's state bytes (at most 16 MiB) go to the nodes of the input, in every
    // mix, whose name is the configuration's plug-in display name.
    void setDefaultPluginState(const std::shared_ptr<NVTSFilterConfiguration>& configuration,
                               const std::string& inputID);

    std::shared_ptr<NVTSAudioEngineGraphNode> getGraphNodeWithInputID(const std::string& inputID,
                                                                      const std::string& pluginID) const;
    std::shared_ptr<NVTSAudioEngineGraphNode> getGraphNodeWithMixerIDAndInputID(const std::string& mixerID,
                                                                                const std::string& inputID,
                                                                                const std::string& pluginID) const;
    // 0xFFFFFFFF when the unit has no parameter of exactly that name.
    static UInt32 getParameterIDFromName(AudioUnit& unit, const std::string& parameterName);
    static State getNewPluginState(AudioUnit unit);
    static void CopyBytesFromCFPropertyList(CFPropertyListRef propertyList, State& bytes);
    static void AUParameterListenerCallback(void* context, void* object, const AudioUnitEvent* event,
                                            UInt64 hostTime, AudioUnitParameterValue value);

    static constexpr size_t kMaxStateBytes = 16u * 1024 * 1024;
    static constexpr const char* kMonitorMixID = "com.norvane.mix.local";

    NVTSPluginParameterCommunication(const NVTSPluginParameterCommunication&) = delete;
    NVTSPluginParameterCommunication& operator=(const NVTSPluginParameterCommunication&) = delete;

private:
    NVTSPluginParameterCommunication();
    ~NVTSPluginParameterCommunication();

    struct ParameterListenerContext {
        std::string mInputID;
        std::string mFilterID;
    };
    struct FilterNodeListEntry {
        std::string mMixerID;
        std::string mInputID;
        NodeList mNodes;
    };
    struct Registration {
        // Filter id to the parameters registered for that node.
        std::unordered_map<std::string, std::vector<AudioUnitParameter>> mParameters;
        // The objects of the registrations; they outlive them.
        std::vector<std::unique_ptr<ParameterListenerContext>> mContexts;
    };

    NVTSPluginParameterCommunicationBroadcaster mBroadcaster;
    std::vector<FilterNodeListEntry> mFilterNodeRegistry;
    std::unordered_map<std::string, Registration> mRegisteredParameters;
    AUEventListenerRef mParameterEventListener = nullptr;
};
