/*
 * Links the audio units in the mixers' filter chains with code that knows them by mixer, input,
 * plugin and parameter name. Starting for an input records its graph nodes and registers a
 * listener on every global parameter. A change then reaches the static callback, which turns it
 * into JSON text and broadcasts it to the listeners. The getters and setters search the same node
 * registry, so they find a plugin only between start and stop. Plugin state travels as the bytes
 * of a binary property list.
 */
#include "mixing-engine/NVTSPluginParameterCommunication.h"

#include "core-foundation/CFData.h"
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/CFStream.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "portable-core/log/DebugPrint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace {
NPL_DBG_MODULE("NVTSPluginParameterCommunication");

NVTSPluginParameterCommunication* gPluginParameterCommunication = nullptr;

// Stands for "no such name" in getParameterIDFromName. Callers must test for it before they use
// the ID.
constexpr UInt32 kNoParameter = 0xFFFFFFFF;
constexpr size_t kNameFieldBytes = 52;

// The info record's fixed name field, never read past its 52 bytes.
std::string nameField(const AudioUnitParameterInfo& info)
{
    const char* name = info.name;
    // strnlen stops at the field's end, so a name that fills all 52 bytes without a terminator
    // comes back as 52 characters.
    const size_t length = strnlen(name, std::min(sizeof(info.name), kNameFieldBytes));
    return std::string(name, length);
}

// Lists the unit's global parameter IDs in two calls, first the size and then the data. The result
// is empty both on failure and when there are no parameters. Registration passes false for
// logFailures and name lookup passes true.
std::vector<AudioUnitParameterID> parameterList(AudioUnit unit, bool logFailures)
{
    UInt32 size = 0;
    OSStatus status = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                               &size, nullptr);
    if (status != noErr) {
        if (logFailures) NPL_ERR("AudioUnitGetPropertyInfo failed to get Parameter list with error %d", static_cast<int>(status));
        return {};
    }
    // The size is in bytes and an ID takes four, so 12 bytes make room for 3 IDs.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID), 0);
    if (ids.empty()) return ids;
    size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
    status = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    if (status != noErr) {
        if (logFailures) NPL_ERR("AudioUnitGetProperty failed to get Parameter list with error %d", static_cast<int>(status));
        return {};
    }
    // The second call reports how much it really wrote. A shorter answer trims the zero-filled
    // tail, which would otherwise read as parameter 0.
    ids.resize(size / sizeof(AudioUnitParameterID));
    return ids;
}
}  // namespace

// Broadcaster

NVTSPluginParameterCommunicationBroadcaster::~NVTSPluginParameterCommunicationBroadcaster()
{
    removeAllPluginParameterListener();
}

void NVTSPluginParameterCommunicationBroadcaster::addPluginParameterListener(
    std::weak_ptr<NVTSPluginParameterCommunicationListener> listener)
{
    // The list holds weak pointers, so registering does not keep a listener alive. Adding the same
    // one twice makes it receive each message twice.
    std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.push_back(std::move(listener));
}

void NVTSPluginParameterCommunicationBroadcaster::removePluginParameterListener(
    std::weak_ptr<NVTSPluginParameterCommunicationListener> listener)
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    const auto target = listener.lock();
    // A live argument removes every entry for that object, duplicates included. An expired or
    // empty one can't be matched to an object, so it clears out all entries whose listener is
    // gone.
    std::erase_if(mListeners, [&](const std::weak_ptr<NVTSPluginParameterCommunicationListener>& entry) {
        const auto strong = entry.lock();
        return target ? strong == target : !strong;
    });
}

void NVTSPluginParameterCommunicationBroadcaster::removeAllPluginParameterListener()
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.clear();
}

void NVTSPluginParameterCommunicationBroadcaster::sendPluginParameterMessage(const std::string& message)
{
    // The mutex stays locked during the callbacks. A listener must not add or remove listeners
    // from inside its callback, because std::mutex can't be locked again by the same thread.
    std::lock_guard<std::mutex> lock(mListenersMutex);
    for (const auto& entry : mListeners)
        if (const auto listener = entry.lock()) listener->pluginParameterCommunicationCallback(message);
}

// Instance

NVTSPluginParameterCommunication* NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()
{
    // The first call decides the thread: the constructor ties the event listener to the calling
    // thread's run loop.
    if (!gPluginParameterCommunication) gPluginParameterCommunication = new NVTSPluginParameterCommunication();
    return gPluginParameterCommunication;
}

void NVTSPluginParameterCommunication::deletePluginParameterCommunicationInstance()
{
    delete gPluginParameterCommunication;
    gPluginParameterCommunication = nullptr;
}

NVTSPluginParameterCommunication::NVTSPluginParameterCommunication()
{
    // Notices arrive on the run loop of the constructing thread, which has to run in the default
    // mode for them to be delivered. The user data is null, so the callback reaches the
    // broadcaster through the global instance pointer. The two numbers are the notification
    // interval and the value-change granularity, in seconds.
    const OSStatus status = AUEventListenerCreate(&AUParameterListenerCallback, nullptr, CFRunLoopGetCurrent(),
                                                  kCFRunLoopDefaultMode, 0.0f, 1.0f, &mParameterEventListener);
    if (status != noErr) {
        NPL_ERR("AUEventListenerCreate failed with error %d", static_cast<int>(status));
        // The object stays usable without a listener: values can still be read and set, but start
        // then registers no parameters.
        mParameterEventListener = nullptr;
    }
}

NVTSPluginParameterCommunication::~NVTSPluginParameterCommunication()
{
    // Disposing the listener drops pending notices before their contexts go.
    if (mParameterEventListener) AUListenerDispose(mParameterEventListener);
    mRegisteredParameters.clear();
    mFilterNodeRegistry.clear();
    mBroadcaster.removeAllPluginParameterListener();
}

void NVTSPluginParameterCommunication::addListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener)
{
    mBroadcaster.addPluginParameterListener(std::move(listener));
}

void NVTSPluginParameterCommunication::removeListener(std::weak_ptr<NVTSPluginParameterCommunicationListener> listener)
{
    mBroadcaster.removePluginParameterListener(std::move(listener));
}

// Records the nodes for this mixer and input, then registers each of their global parameters. A
// null or empty node list returns early and leaves an existing registration as it was, so it can't
// be used to clear one.
void NVTSPluginParameterCommunication::startListeningToParametersForFiltersFromInput(const std::string& inputID,
                                                                                     const NodeList* nodes,
                                                                                     const std::string& mixerID)
{
    if (!nodes || nodes->empty() || inputID.empty()) return;
    auto entry = std::find_if(mFilterNodeRegistry.begin(), mFilterNodeRegistry.end(), [&](const FilterNodeListEntry& e) {
        return e.mMixerID == mixerID && e.mInputID == inputID;
    });
    // A known pair gets its node list replaced, which keeps one registry entry per mixer and
    // input.
    if (entry != mFilterNodeRegistry.end()) entry->mNodes = *nodes;
    else mFilterNodeRegistry.push_back({mixerID, inputID, *nodes});
    NPL_INF("start: %s, mixer: %s", inputID.c_str(), mixerID.c_str());

    // The stop method builds this key in the same order, input first. A second start for the pair
    // adds to the same registration, so earlier contexts live on until stop.
    Registration& registration = mRegisteredParameters[inputID + mixerID];
    for (const auto& node : *nodes) {
        if (!node) continue;
        for (AudioUnitParameterID id : parameterList(node->mAudioUnit, false)) {
            // The listener keeps the context's raw address and hands it back with each notice. A
            // separate heap object holds that address steady while the vector of contexts grows.
            auto context = std::make_unique<ParameterListenerContext>(ParameterListenerContext{inputID, node->mFilterID});
            const AudioUnitParameter parameter{node->mAudioUnit, id, kAudioUnitScope_Global, 0};
            // Without an event listener each parameter takes the error path, and nothing is
            // recorded for stop to undo.
            const OSStatus status = mParameterEventListener
                                        ? AUListenerAddParameter(mParameterEventListener, context.get(), &parameter)
                                        : static_cast<OSStatus>(kAudio_ParamError);
            if (status != noErr) {
                NPL_ERR("AUListenerAddParameter failed with error %d", static_cast<int>(status));
                continue;
            }
            // Recorded only after success, so stop removes just what was really added. If
            // registration fails, the context is freed at the end of this pass.
            registration.mParameters[node->mFilterID].push_back(parameter);
            registration.mContexts.push_back(std::move(context));
        }
    }
}

void NVTSPluginParameterCommunication::stopListeningToParametersForFiltersFromInput(const std::string& inputID,
                                                                                    const std::string& mixerID)
{
    NPL_INF("Stop listening: %s, mixer: %s", inputID.c_str(), mixerID.c_str());
    // The slot's chain or graph goes: its units must not be reached any more.
    std::erase_if(mFilterNodeRegistry, [&](const FilterNodeListEntry& e) {
        return e.mMixerID == mixerID && e.mInputID == inputID;
    });
    const auto found = mRegisteredParameters.find(inputID + mixerID);
    if (found == mRegisteredParameters.end()) return;
    for (const auto& [filterID, parameters] : found->second.mParameters) {
        for (const AudioUnitParameter& parameter : parameters) {
            // No object: every registration of the parameter on this listener (with its pending notices).
            const OSStatus status = AUListenerRemoveParameter(mParameterEventListener, nullptr, &parameter);
            if (status != noErr) NPL_ERR("AUListenerRemoveParameter failed with status: %d", static_cast<int>(status));
        }
    }
    // This frees the contexts, so it must follow the removals: until then the listener still holds
    // their addresses.
    mRegisteredParameters.erase(found);
}

// Gives the first node with this filter ID in the given mixer and input, or null. Null nodes in a
// list are skipped.
std::shared_ptr<NVTSAudioEngineGraphNode> NVTSPluginParameterCommunication::getGraphNodeWithMixerIDAndInputID(
    const std::string& mixerID, const std::string& inputID, const std::string& pluginID) const
{
    for (const auto& entry : mFilterNodeRegistry) {
        if (entry.mMixerID != mixerID || entry.mInputID != inputID) continue;
        for (const auto& node : entry.mNodes)
            if (node && node->mFilterID == pluginID) return node;
    }
    return nullptr;
}

// Looks in every mixer. If an input feeds several, the entry that stands first in the registry
// wins.
std::shared_ptr<NVTSAudioEngineGraphNode> NVTSPluginParameterCommunication::getGraphNodeWithInputID(
    const std::string& inputID, const std::string& pluginID) const
{
    for (const auto& entry : mFilterNodeRegistry) {
        if (entry.mInputID != inputID) continue;
        for (const auto& node : entry.mNodes)
            if (node && node->mFilterID == pluginID) return node;
    }
    return nullptr;
}

// Asks the unit for each parameter's info and returns the first whose name matches exactly, case
// included. A parameter whose info can't be read is logged and skipped, so one bad entry doesn't
// hide the rest.
UInt32 NVTSPluginParameterCommunication::getParameterIDFromName(AudioUnit& unit, const std::string& parameterName)
{
    for (AudioUnitParameterID id : parameterList(unit, true)) {
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof(info);
        const OSStatus status =
            AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size);
        if (status != noErr) {
            NPL_ERR("AudioUnitGetProperty failed to get parameter info for parameter ID %u with error %d", id,
                    static_cast<int>(status));
            continue;
        }
        if (nameField(info) == parameterName) return id;
    }
    return kNoParameter;
}

// Returns 0 when the plugin, the parameter or its value can't be found, which a caller can't tell
// from a real value of 0. The value comes from the first matching node in any mixer.
float NVTSPluginParameterCommunication::getPluginParameterValueWithName(const std::string& inputID,
                                                                      const std::string& pluginID,
                                                                      const std::string& parameterName)
{
    const auto node = getGraphNodeWithInputID(inputID, pluginID);
    if (!node) return 0.0f;
    const UInt32 id = getParameterIDFromName(node->mAudioUnit, parameterName);
    if (id == kNoParameter) {
        NPL_ERR("Parameter \"%s\" not found for plugin \"%s\" on input \"%s\"", parameterName.c_str(),
                pluginID.c_str(), inputID.c_str());
        return 0.0f;
    }
    AudioUnitParameterValue value = 0.0f;
    const OSStatus status = AudioUnitGetParameter(node->mAudioUnit, id, kAudioUnitScope_Global, 0, &value);
    if (status != noErr) {
        NPL_ERR("AudioUnitGetParameter failed with error %d", static_cast<int>(status));
        return 0.0f;
    }
    return value;
}

// Sets the value on every matching node in all mixers, so an input's copies of a plugin stay in
// step. A node that fails is skipped and the others are still set.
NVTSPluginParameterCommunication::State NVTSPluginParameterCommunication::setPluginParameterWithName(
    const std::string& inputID, const std::string& pluginID, const std::string& parameterName, float value)
{
    State result;
    for (const auto& entry : mFilterNodeRegistry) {
        if (entry.mInputID != inputID) continue;
        for (const auto& node : entry.mNodes) {
            if (!node || node->mFilterID != pluginID) continue;
            const UInt32 id = getParameterIDFromName(node->mAudioUnit, parameterName);
            if (id == kNoParameter) {
                NPL_ERR("Parameter \"%s\" not found for plugin \"%s\" on input \"%s\"", parameterName.c_str(),
                        pluginID.c_str(), inputID.c_str());
                continue;
            }
            const OSStatus status = AudioUnitSetParameter(node->mAudioUnit, id, kAudioUnitScope_Global, 0, value, 0);
            if (status != noErr) {
                NPL_ERR("AudioUnitSetParameter failed with error %d", static_cast<int>(status));
                continue;
            }
            // Each success overwrites the result, so with three matching nodes the caller gets the
            // state of the last one set. The state stays empty if none succeeded.
            result = getNewPluginState(node->mAudioUnit);
        }
    }
    return result;
}

// Same steps as setPluginParameterWithName, but for the one node in the given mixer. An empty
// state means nothing was set or the state couldn't be read afterwards.
NVTSPluginParameterCommunication::State NVTSPluginParameterCommunication::setPluginParameterWithNameForMixerID(
    const std::string& mixerID, const std::string& inputID, const std::string& pluginID,
    const std::string& parameterName, float value)
{
    const auto node = getGraphNodeWithMixerIDAndInputID(mixerID, inputID, pluginID);
    if (!node) return {};
    const UInt32 id = getParameterIDFromName(node->mAudioUnit, parameterName);
    if (id == kNoParameter) {
        NPL_ERR("Parameter \"%s\" not found for plugin \"%s\" on input \"%s\"", parameterName.c_str(),
                pluginID.c_str(), inputID.c_str());
        return {};
    }
    const OSStatus status = AudioUnitSetParameter(node->mAudioUnit, id, kAudioUnitScope_Global, 0, value, 0);
    if (status != noErr) {
        NPL_ERR("AudioUnitSetParameter failed with error %d", static_cast<int>(status));
        return {};
    }
    return getNewPluginState(node->mAudioUnit);
}

void NVTSPluginParameterCommunication::setBypassStateForPluginAndMixerID(const std::string& mixerID,
                                                                        const std::string& inputID,
                                                                        const std::string& pluginID, bool bypass)
{
    const auto node = getGraphNodeWithMixerIDAndInputID(mixerID, inputID, pluginID);
    if (!node) return;
    // The bypass property takes a 32-bit integer, so the bool is widened before its address and
    // size are passed.
    const UInt32 on = bypass ? 1 : 0;
    const OSStatus status =
        AudioUnitSetProperty(node->mAudioUnit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, sizeof(on));
    if (status != noErr) NPL_ERR("Bypassing AudioUnit failed with error %d", static_cast<int>(status));
}

// Searches the monitor mix only, across all its inputs, and matches the node's name rather than
// its filter ID. The state is read live from the first match, so it includes changes made since
// the unit was created.
NVTSPluginParameterCommunication::State NVTSPluginParameterCommunication::getDefaultPluginState(
    const std::string& nodeName)
{
    for (const auto& entry : mFilterNodeRegistry) {
        if (entry.mMixerID != kMonitorMixID) continue;
        for (const auto& node : entry.mNodes)
            if (node && node->mName == nodeName) return getNewPluginState(node->mAudioUnit);
    }
    return {};
}

// Loads the configuration's saved settings into each node of the input whose name equals the
// plugin's display name, in every mixer. Empty settings leave the units as they are.
void NVTSPluginParameterCommunication::setDefaultPluginState(
    const std::shared_ptr<NVTSFilterConfiguration>& configuration, const std::string& inputID)
{
    if (!configuration) return;
    const std::vector<uint8_t>& bytes = configuration->mFilterSettings;
    if (bytes.empty()) return;
    // The size limit is checked before parsing, so oversized settings never reach the property
    // list reader.
    if (bytes.size() > kMaxStateBytes) {
        NPL_WRN("default state of %zu bytes for %s refused", bytes.size(), configuration->mPluginDisplayName.c_str());
        return;
    }
    for (const auto& entry : mFilterNodeRegistry) {
        if (entry.mInputID != inputID) continue;
        for (const auto& node : entry.mNodes) {
            if (!node || node->mName != configuration->mPluginDisplayName) continue;
            CFReadStreamRef stream = CFReadStreamCreateWithBytesNoCopy(nullptr, bytes.data(),
                                                                       static_cast<CFIndex>(bytes.size()), nullptr);
            if (!stream) continue;
            // The property list reader needs a stream that is already open. A length of 0 below
            // makes it read to the end.
            CFReadStreamOpen(stream);
            CFPropertyListRef state = CFPropertyListCreateWithStream(nullptr, stream, 0, kCFPropertyListImmutable,
                                                                     nullptr, nullptr);
            CFReadStreamClose(stream);
            CFRelease(stream);
            if (!state) {
                NPL_WRN("default state for %s is not a property list", configuration->mPluginDisplayName.c_str());
                // Returns instead of trying the next node, because the same bytes would fail to
                // parse there too.
                return;
            }
            // The property's value is the reference itself, so the call gets its address and the
            // size of a pointer, not the length of the saved bytes.
            AudioUnitSetProperty(node->mAudioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                 sizeof(state));
            // The parsed list belongs to this function and is released once the unit has been
            // given it. The next matching node parses its own.
            CFRelease(state);
        }
    }
}

// Reads the unit's whole state and returns it as bytes, the form setDefaultPluginState can load
// again. It is empty if the unit gives no state.
NVTSPluginParameterCommunication::State NVTSPluginParameterCommunication::getNewPluginState(AudioUnit unit)
{
    State bytes;
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) == noErr &&
        state) {
        CopyBytesFromCFPropertyList(state, bytes);
        // Reading this property hands the caller a reference of its own, which has to be released
        // here.
        CFRelease(state);
    }
    return bytes;
}

// Writes the list to a memory stream that grows as needed, then adds the result to the end of
// bytes. Existing content is kept, so a caller that wants only this state passes an empty vector.
void NVTSPluginParameterCommunication::CopyBytesFromCFPropertyList(CFPropertyListRef propertyList, State& bytes)
{
    CFWriteStreamRef stream = CFWriteStreamCreateWithAllocatedBuffers(nullptr, nullptr);
    if (!stream) return;
    CFWriteStreamOpen(stream);
    CFPropertyListWrite(propertyList, stream, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    CFWriteStreamClose(stream);
    // A copied property belongs to the caller, hence the release below once its bytes have been
    // taken over.
    auto data = static_cast<CFDataRef>(CFWriteStreamCopyProperty(stream, kCFStreamPropertyDataWritten));
    if (data) {
        const UInt8* begin = CFDataGetBytePtr(data);
        bytes.insert(bytes.end(), begin, begin + CFDataGetLength(data));
        CFRelease(data);
    }
    CFRelease(stream);
}

void NVTSPluginParameterCommunication::AUParameterListenerCallback(void*, void* object, const AudioUnitEvent* event,
                                                                   UInt64, AudioUnitParameterValue value)
{
    // The object is the context given at registration. Without it the notice can't be matched to
    // an input and plugin.
    if (!object || !event) return;
    // The audio toolbox calls this function, so no exception may leave it. Whatever is thrown
    // while the message is built or delivered, by a listener too, costs only this one notice.
    try {
        const auto* context = static_cast<const ParameterListenerContext*>(object);
        const AudioUnitParameter& parameter = event->mArgument.mParameter;
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof(info);
        const OSStatus status = AudioUnitGetProperty(parameter.mAudioUnit, kAudioUnitProperty_ParameterInfo,
                                                     kAudioUnitScope_Global, parameter.mParameterID, &info, &size);
        if (status != noErr) {
            NPL_ERR("AudioUnitGetProperty failed to get parameter info with error %d", static_cast<int>(status));
            return;
        }
        std::string name = nameField(info);
        // Listeners get the name only up to the first backslash: "Gain\Left" is sent as "Gain".
        if (const size_t backslash = name.find('\\'); backslash != std::string::npos) name.resize(backslash);
        nlohmann::json message;
        message["inputID"] = context->mInputID;
        message["pluginID"] = context->mFilterID;
        message["parameterName"] = name;
        message["parameterValue"] = static_cast<double>(value);
        // Plugin names may hold bytes that are not valid UTF-8. The replace handler substitutes
        // them where the default would throw. The text is one compact line, such as
        // {"inputID":"mic","parameterName":"Gain","parameterValue":0.5,"pluginID":"eq"}.
        const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (gPluginParameterCommunication) gPluginParameterCommunication->mBroadcaster.sendPluginParameterMessage(text);
    } catch (...) {
        NPL_ERR("parameter notice dropped");
    }
}
