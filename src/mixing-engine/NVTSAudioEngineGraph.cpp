/*
 * Mixes several audio inputs into one output device through a single CoreAudio graph. A device
 * input is captured by its own hardware unit outside the graph and enters through varispeed and
 * converter, while an application input enters at the converter; both then pass their effect nodes
 * into one bus of the main mixer, which feeds the output node. The slots in mInputs hold this
 * state, and a slot's index is also its mixer bus. Construction builds and initializes the graph,
 * start and stop run it, and AddInput and RemoveInputWithID change it in place. A changed device
 * rate leads to a requested rebuild, a changed buffer size only to a flag on the affected slots.
 */
#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/CARingBuffer.h"
#include "av-engine/NVAVDeferredLog.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "mixing-engine/NVTSAudioGraphStatusText.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

using NVTSAudioGraphStatusText::statusText;

void logError(const std::string& where, OSStatus status)
{
    NPL_ERR("CoreAudio error in %s: %d ('%s')", where.c_str(), static_cast<int>(status), statusText(status).c_str());
}

void logShort(OSStatus status)
{
    NPL_ERR("CoreAudio error in mixer audio graph: %d ('%s')", static_cast<int>(status), statusText(status).c_str());
}

// A device path is the CoreAudio id in decimal; anything else names no device.
AudioDeviceID parseDeviceID(const std::string& path)
{
    // The whole string has to be a number that fits 32 bits: "73" gives 73, but "73a" stops before
    // the end, "-1" has no leading digit and "4294967296" is out of range, so each of these gives
    // 0. Callers treat 0 as no device.
    UInt32 value = 0;
    const char* end = path.data() + path.size();
    const auto [at, error] = std::from_chars(path.data(), end, value, 10);
    if (path.empty() || error != std::errc() || at != end) return 0;
    return value;
}

// True for a slot that holds real hardware. An id of 0 means that the slot has no device, and
// kAppInputDeviceID marks an application capture, which has no hardware to listen to or to start.
bool isDeviceInput(const NVTSAudioEngineGraphInput& input)
{
    return input.mInputDevice.mDeviceID != 0 && input.mInputDevice.mDeviceID != kAppInputDeviceID;
}

// Ends parameter listening on the slot's effect nodes before they go, so that no parameter
// access reaches their units afterwards; unless a newer graph of the same name (a rebuilt or
// swapped monitor graph) registered its own nodes for the input since.
void stopListeningToOwnNodes(NVTSPluginParameterCommunication* communication, const NVTSAudioEngineGraphInput& input,
                             const std::string& graphName)
{
    // With no effect nodes there is nothing registered to end. The first node stands for the whole
    // list, because the constructor registers a slot's list as one under input id and graph name.
    if (!communication || input.mFilterNodes.empty() || !input.mFilterNodes.front()) return;
    const auto& first = input.mFilterNodes.front();
    // The comparison is by node identity, not by name. If the registry returns another node for
    // the same names, the registration belongs to another graph and has to stay.
    if (communication->getGraphNodeWithMixerIDAndInputID(graphName, input.mInputID, first->mFilterID) == first)
        communication->stopListeningToParametersForFiltersFromInput(input.mInputID, graphName);
}
}  // namespace

NVTSAudioEngineGraph::NVTSAudioEngineGraph(const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>& inputs,
                                           const std::string& outputDeviceID, const std::string& name,
                                           const StreamChangedBlock& streamChangedBlock,
                                           std::weak_ptr<NVTSAudioEngineDelegate> delegate)
    : mOutputDeviceID(outputDeviceID),
      mDelegate(std::move(delegate)),
      mMainMixer(kMaxGraphInputs, 1),
      mGraphName(name),
      mStreamChangedBlock(streamChangedBlock)
{
    // The back pointers are set before init, which hands the addresses of the slots to audio
    // callbacks.
    for (auto& input : mInputs) input.mOwner = this;

    // The context has no retain callback, so the source holds a bare pointer to this graph, and
    // cleanup must invalidate the source before the graph goes. Being on the main run loop in its
    // common modes, requests are performed on the main thread, also while the user drags or has a
    // menu open.
    CFRunLoopSourceContext context{};
    context.info = this;
    context.perform = &NVTSAudioEngineGraph::performRequests;
    mRequestSource = CFRunLoopSourceCreate(nullptr, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), mRequestSource, kCFRunLoopCommonModes);
    NVAVDeferredLog::Start();

    // A failed init does not fail the construction: the object stays with whatever was built, and
    // isRunning, stop and cleanup all accept a null mGraph.
    if (init(inputs) != noErr) NPL_ERR("Cannot Init NVTSAudioEngineGraph");

    mParameterCommunication = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    // Slots without a mixer bus are passed over. Listening is stopped before it starts because an
    // earlier graph of the same name may still have its nodes registered for this input.
    for (auto& input : mInputs) {
        if (input.mBus == -1) continue;
        mParameterCommunication->stopListeningToParametersForFiltersFromInput(input.mInputID, mGraphName);
        mParameterCommunication->startListeningToParametersForFiltersFromInput(input.mInputID, &input.mFilterNodes,
                                                                               mGraphName);
    }
}

NVTSAudioEngineGraph::~NVTSAudioEngineGraph()
{
    // An exception that leaves a destructor ends the program, so it is caught and logged here.
    try {
        cleanup();
    } catch (...) {
        NPL_ERR("exception while tearing down audio engine graph %s", mGraphName.c_str());
    }
}

// Application inputs are exempt because they have no system device to find. For the others this
// check has to come before createInputWithDeviceID, since setInputDeviceID takes an identifier
// without a device for an application capture. An expired delegate finds no device either, so the
// input then counts as missing.
bool NVTSAudioEngineGraph::DeviceOfInputIsMissing(const NVTSAudioGraphMixerInput& input,
                                                  std::weak_ptr<NVTSAudioEngineDelegate> delegate)
{
    if (input.GetItemType() == NVTSEngineItemTypeApplicationAudio) return false;
    if (GetAudioDeviceIDForInputDeviceID(std::move(delegate), input.GetIdentifier()) != 0) return false;
    NPL_WRN("the device of input %s is missing: the input joins the mix when it is back", input.GetIdentifier().c_str());
    return true;
}

// The order is fixed by what each stage needs: slots first, then the graph with its nodes and
// output device, then buffers that depend on that output, then the mixer, the connections and the
// initialization. A failed step of the shared graph ends the setup, while a slot that fails to get
// its capture unit, buffers or connections is logged and the others go on.
OSStatus NVTSAudioEngineGraph::init(const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>& inputs)
{
    // Input i goes to slot i, and inputs beyond kMaxGraphInputs are left out. A skipped input
    // leaves a gap instead of moving the others up: with the second of three devices missing,
    // slots 0 and 2 are filled and slot 1 stays empty.
    const size_t count = std::min<size_t>(inputs.size(), kMaxGraphInputs);
    for (size_t i = 0; i < count; ++i) {
        // A device input whose device is gone gets no slot (it is no application's capture); the
        // mixer adds it once the device is back.
        if (!inputs[i] || DeviceOfInputIsMissing(*inputs[i], mDelegate)) continue;
        const OSStatus status = createInputWithDeviceID(inputs[i]->GetIdentifier(), mInputs[i], mDelegate, mGraphName);
        if (status != noErr) logError("createInputWithDeviceID", status);
        mInputs[i].mFilterConfigurations = inputs[i]->mFilterConfigs;
        mInputs[i].mDefaultFilterConfigurations = inputs[i]->mDefaultFilterConfigs;
    }

    // Comes after the slots are filled, because it makes nodes for those slots that have a device
    // id by then.
    OSStatus status = setupGraph(mDelegate);
    if (status != noErr) {
        logError("setupGraph", status);
        return status;
    }
    mParameterCommunication = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();

    // setupBuffers takes the output node and output device, which exist only once setupGraph has
    // succeeded.
    for (size_t i = 0; i < count; ++i) {
        if (mInputs[i].mInputDevice.mDeviceID == 0) continue;
        status = mInputs[i].setupBuffers(mOutputNode, mOutputDevice, mOutputDeviceID);
        if (status != noErr) logError("setupBuffers", status);
    }

    status = mMainMixer.setupAudioUnit();
    if (status != noErr) {
        logError("mMainMixer.setupAudioUnit", status);
        return status;
    }

    for (size_t i = 0; i < count; ++i) {
        NVTSAudioEngineGraphInput& input = mInputs[i];
        if (input.mInputDevice.mDeviceID == 0) continue;
        status = connectNodesForInput(input, mGraph, mMainMixer.mMixerNode, static_cast<SInt32>(i));
        if (status != noErr) {
            logError("connectNodesForInput", status);
            continue;
        }
        // start passes over application slots, so their data callback is registered here, once the
        // slot is connected. The slot's address goes along as the callback's context and must stay
        // valid while the capture is active.
        if (input.mIsAppInput)
            NVTSDeviceObserverAppAudio::ActivateAppAudioDevice(input.mInputID, &ARKAudioDataReceivedCallback, &input,
                                                               mGraphName);
    }

    // Closes the chain. Rendering is pulled from this end: the output unit asks the mixer for
    // frames, and the mixer asks each connected bus.
    status = AUGraphConnectNodeInput(mGraph, mMainMixer.mMixerNode, 0, mOutputNode->mNode, 0);
    if (status != noErr) {
        logError("AUGraphConnectNodeInput", status);
        return status;
    }
    // Initialization comes after the connections and formats are in place, since it is the point
    // where the units check their formats and allocate for rendering.
    status = AUGraphInitialize(mGraph);
    if (status != noErr) {
        logError("AUGraphInitialize", status);
        return status;
    }
    for (size_t i = 0; i < count; ++i)
        if (mInputs[i].mInputDevice.mDeviceID != 0)
            computeThruOffset(mInputs[i].mInToOutSampleOffset, mInputs[i].mInputDevice, mOutputDevice);
    return noErr;
}

// Opens the graph and adds the mixer, the output node and the nodes of the filled slots. The
// output device has to be chosen before setMixFormat, which takes the mix rate from it, and the
// mix format has to be known before the input nodes are made, since the effects use it.
OSStatus NVTSAudioEngineGraph::setupGraph(std::weak_ptr<NVTSAudioEngineDelegate> delegate)
{
    OSStatus status = NewAUGraph(&mGraph);
    if (status != noErr) {
        logError("NewAUGraph", status);
        return status;
    }
    // Opening creates the audio units behind the nodes. AddGraphNode relies on this, because a
    // node has no unit to ask for until the graph is open.
    status = AUGraphOpen(mGraph);
    if (status != noErr) {
        logError("AUGraphOpen", status);
        return status;
    }
    status = AddGraphNode(mGraph, kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                          kAudioUnitManufacturer_Apple, mMainMixer.mMixerNode, mMainMixer.mMixerUnit);
    if (status != noErr) {
        logError("AddGraphNode", status);
        return status;
    }
    mOutputNode = std::make_shared<NVTSAudioEngineGraphNode>("Output");
    status = makeOutputNode(mGraph, mOutputNode);
    if (status != noErr) {
        logError("makeOutputNode", status);
        return status;
    }
    status = setOutputDeviceID(mOutputDeviceID, mOutputDevice, mOutputNode, delegate);
    if (status != noErr) {
        logError("setOutputDeviceID", status);
        return status;
    }
    mCurrentOutputDeviceID = mOutputDeviceID;
    // The format comes back zeroed if the output's rate can't be read. The slots below then keep
    // the format they got in createInputWithDeviceID.
    mMixFormat = setMixFormat(mMainMixer.mMixerUnit, mMainMixer.mNumInputBuses, mOutputNode);

    status = noErr;
    for (auto& input : mInputs) {
        if (input.mInputDevice.mDeviceID == 0) continue;
        if (mMixFormat.mSampleRate > 0) input.mStreamFormat = mMixFormat;  // the effects' format
        status = makeGraphNodesForInput(mGraph, input, mGraphName);
        if (status != noErr) logError("makeGraphNodesForInput", status);
    }
    return status;
}

// Adds a node and fetches its unit, which the graph keeps owning. Both output parameters are
// already set when the last step fails, so an error from there still leaves the node in the graph.
OSStatus NVTSAudioEngineGraph::AddGraphNode(AUGraph graph, OSType type, OSType subType, OSType manufacturer,
                                            AUNode& outNode, AudioUnit& outUnit)
{
    const AudioComponentDescription description{type, subType, manufacturer, 0, 0};
    OSStatus status = AUGraphAddNode(graph, &description, &outNode);
    if (status != noErr) {
        logError("AUGraphAddNode", status);
        return status;
    }
    status = AUGraphNodeInfo(graph, outNode, nullptr, &outUnit);
    if (status != noErr) {
        logError("AUGraphNodeInfo", status);
        return status;
    }
    // The most frames a unit may be asked for in one render call, about 33 ms at 48000 Hz. A unit
    // refuses to render a larger slice, and the limit has to be set before the unit is
    // initialized.
    const UInt32 maxFrames = 1600;
    status = AudioUnitSetProperty(outUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                  &maxFrames, sizeof(maxFrames));
    if (status != noErr) logError("AddGraphNode/AudioUnitSetProperty", status);
    return status;
}

OSStatus NVTSAudioEngineGraph::AddGraphNode(AUGraph graph, OSType type, OSType subType, OSType manufacturer,
                                            const std::shared_ptr<NVTSAudioEngineGraphNode>& node)
{
    return AddGraphNode(graph, type, subType, manufacturer, node->mNode, node->mAudioUnit);
}

OSStatus NVTSAudioEngineGraph::makeOutputNode(AUGraph graph, const std::shared_ptr<NVTSAudioEngineGraphNode>& node)
{
    OSStatus status =
        AddGraphNode(graph, kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, node);
    if (status != noErr) {
        logError("makeOutputNode/AddGraphNode", status);
        return status;
    }
    // By default the output unit counts its timestamps from zero at each start. Turned off, it
    // passes on the device's own sample times, so that the input and output timelines can be
    // related by an offset.
    const UInt32 zero = 0;
    status = AudioUnitSetProperty(node->mAudioUnit, kAudioOutputUnitProperty_StartTimestampsAtZero,
                                  kAudioUnitScope_Global, 0, &zero, sizeof(zero));
    if (status != noErr) logError("makeOutputNode/AudioUnitSetProperty", status);
    return status;
}

AudioDeviceID NVTSAudioEngineGraph::GetAudioDeviceIDForOutputDeviceID(std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                                      const std::string& deviceID)
{
    // The delegate is held only for the length of the query. A gone delegate, an unknown
    // identifier and a path that is not a device number all give 0.
    const auto strong = delegate.lock();
    if (!strong) return 0;
    const auto device = strong->GetSystemAudioOutputWithIdentifier(deviceID);
    if (!device) return 0;
    return parseDeviceID(device->mDevicePath);
}

AudioDeviceID NVTSAudioEngineGraph::GetAudioDeviceIDForInputDeviceID(std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                                     const std::string& deviceID)
{
    // Here 0 has a second use: setInputDeviceID takes it to mean an application capture.
    const auto strong = delegate.lock();
    if (!strong) return 0;
    const auto device = strong->GetSystemAudioInputWithIdentifier(deviceID);
    if (!device || device->mDevicePath.empty()) return 0;
    return parseDeviceID(device->mDevicePath);
}

// Gives the output unit's input side and both sides of the mixer one common format, so that they
// connect without conversion. Only the sample rate is taken from the device. The result is
// returned for the effect nodes to use.
AudioStreamBasicDescription NVTSAudioEngineGraph::setMixFormat(AudioUnit mixer, UInt32 buses,
                                                               const std::shared_ptr<NVTSAudioEngineGraphNode>& output)
{
    AudioStreamBasicDescription device{};
    UInt32 size = sizeof(device);
    OSStatus status = AudioUnitGetProperty(output->mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                           0, &device, &size);
    // Written as a negated comparison so that a rate that is not a number is refused as well. The
    // zeroed format tells callers, through its rate of 0, that there is no mix format.
    if (status != noErr || !(device.mSampleRate > 0)) {
        if (status != noErr) logError("setMixFormat/AudioUnitGetProperty", status);
        return AudioStreamBasicDescription{};
    }
    // Stereo 32-bit float with a separate buffer for each channel. In such a format the byte
    // counts are for one channel, so a stereo frame is stated as 4 bytes, not 8.
    AudioStreamBasicDescription mix{};
    mix.mSampleRate = device.mSampleRate;
    mix.mFormatID = kAudioFormatLinearPCM;
    mix.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    mix.mBytesPerPacket = 4;
    mix.mFramesPerPacket = 1;
    mix.mBytesPerFrame = 4;
    mix.mChannelsPerFrame = 2;
    mix.mBitsPerChannel = 32;
    // A refused format is logged and the remaining ones are still set, and the mix format is
    // returned all the same.
    const auto set = [&](AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
        const OSStatus result = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &mix, sizeof(mix));
        if (result != noErr) logError("setMixFormat/AudioUnitSetProperty", result);
    };
    set(output->mAudioUnit, kAudioUnitScope_Input, 0);
    set(mixer, kAudioUnitScope_Output, 0);
    // The mixer has its default number of input buses until it is set up: every bus it will have
    // takes the mix format now.
    const OSStatus counted =
        AudioUnitSetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &buses, sizeof(buses));
    if (counted != noErr) logError("setMixFormat/ElementCount", counted);
    // Covers the buses that are still free too, so that AddInput can connect a slot later without
    // setting its bus format.
    for (UInt32 bus = 0; bus < buses; ++bus) set(mixer, kAudioUnitScope_Input, bus);
    return mix;
}

OSStatus NVTSAudioEngineGraph::setOutputDeviceID(const std::string& inOutputDeviceID, AudioDevice& inOutputDevice,
                                                 const std::shared_ptr<NVTSAudioEngineGraphNode>& node,
                                                 std::weak_ptr<NVTSAudioEngineDelegate> delegate)
{
    const AudioDeviceID deviceID = GetAudioDeviceIDForOutputDeviceID(delegate, inOutputDeviceID);
    NPL_DBG("inOutputDeviceID is %s", inOutputDeviceID.c_str());
    // An identifier without a device ends the setup with -1. Unlike for inputs, there is no
    // application capture to fall back on.
    if (deviceID == 0) return -1;
    // The second argument picks the side of the device: false here for output, true in
    // setInputDeviceID for input. The unit is pointed at the device only after its record could be
    // filled.
    const OSStatus status = inOutputDevice.init(deviceID, false);
    if (status != noErr) {
        logError("inOutputDevice.init", status);
        return status;
    }
    const UInt32 id = deviceID;
    return AudioUnitSetProperty(node->mAudioUnit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                &id, sizeof(id));
}

// A missing graph or a failed query counts as not running, so start then tries to start the graph.
bool NVTSAudioEngineGraph::isRunning() const
{
    if (!mGraph) return false;
    Boolean running = false;
    const OSStatus status = AUGraphIsRunning(mGraph, &running);
    if (status != noErr) {
        logError("logMethodIfError", status);
        return false;
    }
    return running;
}

// Starts the graph before the capture units. If the graph does not start, no device listener is
// added and no capture begins. Calling it on a running graph does nothing.
OSStatus NVTSAudioEngineGraph::start()
{
    NPL_DBG("starting audio engine graph %s", mGraphName.c_str());
    if (mGraph && isRunning()) {
        NPL_DBG("already running");
        return noErr;
    }
    // Must come before AUGraphStart, because render callbacks can read the slots as soon as the
    // graph runs.
    for (auto& input : mInputs) {
        if (!isDeviceInput(input)) continue;
        input.resetReadState();
    }
    OSStatus status = AUGraphStart(mGraph);
    if (status != noErr) {
        logError("AUGraphStart: " + mGraphName, status);
        return status;
    }
    listenToDevices(true);
    // A capture unit that does not start is logged and the other inputs go on, so one bad device
    // does not silence the mix. Application slots have no hardware to start.
    for (auto& input : mInputs) {
        if (!isDeviceInput(input)) continue;
        input.AddDeviceListener();
        status = AudioOutputUnitStart(input.mInputUnit);
        if (status != noErr) logError("AUGraphStart: " + mGraphName + ", " + input.mInputID, status);
    }
    return status;
}

// Takes things down from the outside in: device notifications, then the graph that reads the
// slots, then the units that capture for them. It returns early if the graph is known to be
// stopped.
OSStatus NVTSAudioEngineGraph::stop()
{
    NPL_DBG("stopping audio engine graph %s", mGraphName.c_str());
    if (!mGraph) return noErr;
    // Unlike start, a failed running query stops all the same: stopping twice does no harm.
    Boolean running = false;
    const OSStatus query = AUGraphIsRunning(mGraph, &running);
    if (query != noErr)
        logError("logMethodIfError", query);
    else if (!running)
        return noErr;

    // Listeners go first, so that a rate change during the stop does not ask for a rebuild.
    listenToDevices(false);
    OSStatus status = AUGraphStop(mGraph);
    if (status != noErr) logError("AUGraphStop", status);
    // Application slots are included, as they own a unit too; stopping one that was never started
    // does nothing.
    for (auto& input : mInputs) {
        if (input.mInputDevice.mDeviceID == 0) continue;
        status = AudioOutputUnitStop(input.mInputUnit);
        if (status != noErr) logError("AudioOutputUnitStop", status);
    }
    // A separate loop, so that every capture unit has been told to stop before any read state is
    // reset.
    for (auto& input : mInputs) {
        if (input.mInputDevice.mDeviceID == 0) continue;
        input.resetReadState();
    }
    return status;
}

namespace {
// Adding and removing a listener share these two addresses, because CoreAudio finds a listener to
// remove by its address, procedure and client data together.
const AudioObjectPropertyAddress kNominalRateAddress{kAudioDevicePropertyNominalSampleRate,
                                                    kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
const AudioObjectPropertyAddress kBufferSizeAddress{kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
}  // namespace

// Copies what the device listener needs, since CoreAudio calls it on a thread of its own while the
// slots belong to the GUI thread. It has to be called again whenever the output or the set of
// inputs changes.
void NVTSAudioEngineGraph::snapshotListenedInputs()
{
    // The list is built outside the lock and swapped in under it. The old list is freed after the
    // lock is released, so a listener waits only for the swap.
    std::vector<ListenedInput> inputs;
    for (int i = 0; i < kMaxGraphInputs; ++i)
        if (isDeviceInput(mInputs[i])) inputs.push_back({i, mInputs[i].mInputDevice.mDeviceID, mInputs[i].mSampleRate});
    std::lock_guard<std::mutex> lock(mListened.mutex);
    mListened.output = mOutputDevice.mDeviceID;
    mListened.mixRate = mMixFormat.mSampleRate;
    mListened.inputs.swap(inputs);
}

void NVTSAudioEngineGraph::listenToDevices(bool listen)
{
    // Everything registered before is removed first, so the method can be called again on a
    // running graph, as AddInput does, without registering a device twice.
    for (const AudioDeviceID device : mListenedDevices)
        for (const auto* address : {&kNominalRateAddress, &kBufferSizeAddress})
            AudioObjectRemovePropertyListener(device, address, &deviceListenerProc, this);
    mListenedDevices.clear();
    // Refreshed when listening ends as well, so that a late notification meets current data.
    snapshotListenedInputs();
    if (!listen) return;
    std::vector<AudioDeviceID> devices{mOutputDevice.mDeviceID};
    for (const auto& input : mInputs)
        if (isDeviceInput(input)) devices.push_back(input.mInputDevice.mDeviceID);
    // A device can serve as output and as several inputs but is listened to once: output 73 with
    // inputs 73 and 80 gives listeners on 73 and 80. A second registration would deliver each
    // change twice.
    for (const AudioDeviceID device : devices) {
        if (device == kAudioDeviceUnknown ||
            std::find(mListenedDevices.begin(), mListenedDevices.end(), device) != mListenedDevices.end())
            continue;
        OSStatus status = noErr;
        for (const auto* address : {&kNominalRateAddress, &kBufferSizeAddress})
            if (status == noErr) status = AudioObjectAddPropertyListener(device, address, &deviceListenerProc, this);
        if (status != noErr) logError("AudioObjectAddPropertyListener", status);
        mListenedDevices.push_back(device);  // removing one never added does no harm
    }
}

// Sorts notifications by what they invalidate. A new buffer size changes the timing between
// devices, so the slots are flagged to find their read position again. A new rate contradicts the
// formats the graph was built with, so the graph has to be rebuilt.
OSStatus NVTSAudioEngineGraph::deviceListenerProc(AudioObjectID device, UInt32 count,
                                                  const AudioObjectPropertyAddress* addresses, void* clientData)
{
    auto* graph = static_cast<NVTSAudioEngineGraph*>(clientData);
    ListenedState& listened = graph->mListened;
    for (UInt32 i = 0; i < count; ++i) {
        if (addresses[i].mSelector == kAudioDevicePropertyBufferFrameSize) {
            // The slot's flag is an atomic of a record that lives as long as the graph.
            std::lock_guard<std::mutex> lock(listened.mutex);
            // The output's timing matters to every slot, an input's only to the slots that capture
            // from it. With output 73 and inputs 80 and 81, a change on 73 flags both slots and a
            // change on 80 flags one.
            const bool isOutput = device == listened.output;
            for (const auto& input : listened.inputs)
                if (isOutput || input.device == device)
                    graph->mInputs[input.slot].mReanchor.store(true, std::memory_order_release);
            continue;
        }
        // The notification tells only which property changed, so the new rate is read from the
        // device, outside the lock. If it can't be read, the notification is passed over.
        Float64 rate = 0;
        UInt32 size = sizeof(rate);
        if (AudioObjectGetPropertyData(device, &kNominalRateAddress, 0, nullptr, &size, &rate) != noErr || !(rate > 0))
            continue;
        bool changed = false;
        {
            // The output is compared with the mix rate and an input with its own recorded rate,
            // because an input may run at another rate than the mix. An input recorded at 44100 Hz
            // in a 48000 Hz mix causes no rebuild until it leaves 44100.
            std::lock_guard<std::mutex> lock(listened.mutex);
            changed = device == listened.output && rate != listened.mixRate;
            for (const auto& input : listened.inputs)
                if (input.device == device && rate != input.sampleRate) changed = true;
        }
        // Acts only after the lock is released, and only requests the rebuild: tearing the graph
        // down from here would remove the very listener that is running.
        if (changed) {
            NPL_INF("the rate of device %u changed to %.0f Hz: rebuilding audio graph %s",
                    static_cast<unsigned>(device), rate, graph->mGraphName.c_str());
            graph->requestRestart(kRateChangeRestart);
        }
    }
    return noErr;
}

// Tears down in the reverse of the data's dependencies: rendering and capture stop, parameter
// access ends, pending requests are cut off, and only then do the slots and the units they use go.
void NVTSAudioEngineGraph::cleanup()
{
    mMainMixer.releaseListeners();
    stop();
    for (const auto& input : mInputs) stopListeningToOwnNodes(mParameterCommunication, input, mGraphName);
    // No request of an audio thread is performed once the teardown has begun.
    if (mRequestSource) {
        // Invalidating takes the source off the run loop, so that performRequests is no longer
        // called with this graph. The release gives back the reference from CFRunLoopSourceCreate.
        CFRunLoopSourceInvalidate(mRequestSource);
        CFRelease(mRequestSource);
        mRequestSource = nullptr;
    }
    for (auto& input : mInputs) input.cleanup();
    if (mGraph) {
        // Closing the graph disposes of the units behind its nodes, so the node pointers to them
        // are not to be used after this.
        OSStatus status = AUGraphClose(mGraph);
        if (status != noErr) logError("AUGraphClose", status);
        status = DisposeAUGraph(mGraph);
        if (status != noErr) logError("DisposeAUGraph", status);
        mGraph = nullptr;
    }
    // The capture units were created outside the graph, so closing it does not free them.
    for (auto& input : mInputs) {
        if (!input.mInputUnit) continue;
        AudioComponentInstanceDispose(input.mInputUnit);
        input.mInputUnit = nullptr;
    }
}

// Allocates a capture buffer list and a ring for one input. The caller owns both: the list and
// each data block come from calloc and go back with free, the ring comes from new and goes back
// with delete.
void NVTSAudioEngineGraph::CreateInputBuffers(AudioBufferList** inputBuffer, CARingBuffer** ringBuffer,
                                              UInt32 bufferCount, UInt32 bytesPerBuffer, UInt32 bytesPerFrame,
                                              UInt32 frames)
{
    // AudioBufferList is declared with one buffer but is used with as many as needed, so the size
    // is worked out by hand: with 64-bit pointers two buffers take 8 + 2 * 16 = 40 bytes. The
    // minimum of one keeps the declared structure whole when the count is 0.
    const size_t listSize = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max<UInt32>(bufferCount, 1);
    auto* list = static_cast<AudioBufferList*>(std::calloc(1, listSize));
    list->mNumberBuffers = bufferCount;
    for (UInt32 i = 0; i < bufferCount; ++i) {
        // One channel to a buffer, as the non-interleaved format requires.
        list->mBuffers[i].mNumberChannels = 1;
        list->mBuffers[i].mDataByteSize = bytesPerBuffer;
        list->mBuffers[i].mData = std::calloc(1, bytesPerBuffer);
    }
    *inputBuffer = list;
    auto* ring = new CARingBuffer();
    // The ring holds twenty buffers of the given size, but at least four of the longest device
    // cycles, so that small buffers do not make it too short: 512 frames ask for 10240, and the
    // larger of the two values counts.
    ring->Allocate(static_cast<int>(bufferCount), bytesPerFrame, std::max(frames * 20, kMaxDeviceCycleFrames * 4));
    *ringBuffer = ring;
}

UInt32 NVTSAudioEngineGraph::AppRingCapacityFrames(UInt32 outputBufferFrames)
{
    // Small output buffers are raised to a minimum before they are multiplied. The product is
    // formed in 64 bits and capped before it is narrowed, so a very large buffer size can't wrap
    // around to a small ring.
    const UInt64 frames = UInt64(std::max(outputBufferFrames, kMinAppRingBufferFrames)) * kAppRingBuffers;
    return static_cast<UInt32>(std::min<UInt64>(frames, kMaxAppRingFrames));
}

// --- input slots -------------------------------------------------------------------------------

OSStatus NVTSAudioEngineGraph::createInputWithDeviceID(const std::string& deviceID, NVTSAudioEngineGraphInput& input,
                                                       std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                       const std::string& graphName)
{
    // These nodes are still empty. makeGraphNodesForInput later gives the varispeed and converter
    // nodes their units.
    input.mVarispeedNode = std::make_shared<NVTSAudioEngineGraphNode>("Varispeed");
    input.mConverterNode = std::make_shared<NVTSAudioEngineGraphNode>("Converter");
    input.mDenoiseNode = std::make_shared<NVTSAudioEngineGraphNode>("Denoise");

    // A slot that was used before may still hold its capture unit. It is stopped and uninitialized
    // before disposal, and without this the new unit would overwrite the only pointer to it.
    if (input.mInputUnit) {
        AudioOutputUnitStop(input.mInputUnit);
        AudioUnitUninitialize(input.mInputUnit);
        AudioComponentInstanceDispose(input.mInputUnit);
        input.mInputUnit = nullptr;
    }
    OSStatus status = CreateInputUnit(input.mInputUnit);
    if (status != noErr) {
        logError("CreateInputUnit", status);
        return status;
    }
    input.mInputID = deviceID;
    // The steps from here to AudioUnitInitialize have a required order: a hardware unit must have
    // its input enabled before a capture device is assigned, and its input and output can be
    // switched only while it is not initialized.
    status = enableIO(input.mInputUnit);
    if (status != noErr) {
        logError("enableIO", status);
        return status;
    }
    status = setInputDeviceID(deviceID, delegate, &input, graphName);
    if (status != noErr) {
        logError("setInputDeviceID", status);
        return status;
    }
    status = setupInputCallback(input);
    if (status != noErr) {
        logError("callbackSetup", status);
        return status;
    }
    status = AudioUnitInitialize(input.mInputUnit);
    if (status != noErr) {
        logError("AudioUnitInitialize", status);
        return status;
    }
    // A starting format of stereo float at 44100 Hz. Both init and AddInput replace it with the
    // mix format when the output's rate is known, so it stays in use only when that rate could not
    // be read.
    if (!input.mIsAppInput) {
        input.mStreamFormat = AudioStreamBasicDescription{};
        input.mStreamFormat.mSampleRate = 44100.0;
        input.mStreamFormat.mFormatID = kAudioFormatLinearPCM;
        input.mStreamFormat.mFormatFlags =
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        input.mStreamFormat.mBytesPerPacket = 4;
        input.mStreamFormat.mFramesPerPacket = 1;
        input.mStreamFormat.mBytesPerFrame = 4;
        input.mStreamFormat.mChannelsPerFrame = 2;
        input.mStreamFormat.mBitsPerChannel = 32;
    }
    return noErr;
}

// Makes a stand-alone hardware unit, not a graph node, because the graph is driven by its output
// device while each capture runs on the clock of its own device.
OSStatus NVTSAudioEngineGraph::CreateInputUnit(AudioUnit& outUnit)
{
    const AudioComponentDescription description{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                                kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    if (!component) {
        // Without the hardware unit no input can be captured; the graph reports it and goes on.
        logError("AudioComponentFindNext", badComponentType);
        return badComponentType;
    }
    const OSStatus status = AudioComponentInstanceNew(component, &outUnit);
    if (status != noErr) logError("AudioComponentInstanceNew", status);
    return status;
}

OSStatus NVTSAudioEngineGraph::enableIO(AudioUnit unit)
{
    // On a hardware unit, element 1 is the input side and element 0 the output side, and by
    // default only output is enabled. Capture needs the reverse. The output is switched off only
    // once the input is on.
    UInt32 on = 1;
    OSStatus status =
        AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &on, sizeof(on));
    if (status == noErr) {
        UInt32 off = 0;
        status =
            AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &off, sizeof(off));
    }
    if (status != noErr) logError("enableIO/AudioUnitSetProperty", status);
    return status;
}

// Decides what kind of slot this is: an identifier that resolves to a device gives a device input,
// one that does not gives an application capture. A missing hardware device would look like an
// application here, which is why callers filter it out beforehand.
OSStatus NVTSAudioEngineGraph::setInputDeviceID(const std::string& deviceID,
                                                std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                NVTSAudioEngineGraphInput* input, const std::string&)
{
    const AudioDeviceID id = GetAudioDeviceIDForInputDeviceID(delegate, deviceID);
    OSStatus status = noErr;
    if (id != 0) {
        input->mIsAppInput = false;
        status = input->mInputDevice.init(id, true);
        if (status != noErr) {
            logShort(status);
            return status;
        }
        // This id names no hardware, so the unit is given no current device.
        if (id == kAppInputDeviceID) return noErr;
        const UInt32 value = id;
        status = AudioUnitSetProperty(input->mInputUnit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global,
                                      0, &value, sizeof(value));
        if (status != noErr) logError("AudioUnitSetProperty", status);
        return status;
    }
    input->mIsAppInput = true;
    status = input->mInputDevice.init(kAppInputDeviceID, true);
    if (status != noErr) logShort(status);
    return status;
}

OSStatus NVTSAudioEngineGraph::setupInputCallback(NVTSAudioEngineGraphInput& input)
{
    if (input.mIsAppInput) return noErr;
    // The unit calls back whenever its device has captured frames. The slot's address is the
    // context, which works because the slots live inside the graph object and do not move.
    AURenderCallbackStruct callback{&NVTSAudioEngineGraph::inputProc, &input};
    const OSStatus status = AudioUnitSetProperty(input.mInputUnit, kAudioOutputUnitProperty_SetInputCallback,
                                                 kAudioUnitScope_Global, 0, &callback, sizeof(callback));
    if (status != noErr) logError("setupInputCallback/AudioUnitSetProperty", status);
    return status;
}

// Adds the slot's nodes to the graph and puts the source callback at the head of its chain, but
// connects nothing; connectNodesForInput does that afterwards.
OSStatus NVTSAudioEngineGraph::makeGraphNodesForInput(AUGraph graph, NVTSAudioEngineGraphInput& input,
                                                      std::string graphName)
{
    OSStatus status = AddGraphNode(graph, kAudioUnitType_FormatConverter, kAudioUnitSubType_Varispeed,
                                   kAudioUnitManufacturer_Apple, input.mVarispeedNode);
    if (status != noErr) {
        logError("makeGraphNodesForInput/AddGraphNode", status);
        return status;
    }
    // The converter comes before the effects: an application slot's chain takes its format from it.
    status = AddGraphNode(graph, kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
                          kAudioUnitManufacturer_Apple, input.mConverterNode);
    if (status != noErr) {
        logError("makeGraphNodesForInput/AddGraphNode", status);
        return status;
    }
    status = BuildFilterGraphNodes(graph, input, graphName, {});
    if (status != noErr) {
        logError("BuildFilterGraphNodes", status);
        return status;
    }
    // Device audio enters at the varispeed, which can play it slightly faster or slower to follow
    // the output's clock. Application audio enters at the converter, so its varispeed node exists
    // but stays out of the chain.
    AURenderCallbackStruct callback{};
    AudioUnit unit = nullptr;
    if (input.mIsAppInput) {
        callback = {&NVTSAudioEngineGraph::outputProc_AppInput, &input};
        unit = input.mConverterNode->mAudioUnit;
    } else {
        callback = {&NVTSAudioEngineGraph::outputProc, &input};
        unit = input.mVarispeedNode->mAudioUnit;
    }
    status = AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                  sizeof(callback));
    if (status != noErr) logShort(status);
    return status;
}

OSStatus NVTSAudioEngineGraph::connectNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode,
                                                    SInt32 bus)
{
    OSStatus status = noErr;
    // For an application slot the converter's input is already fed by the render callback, so a
    // connection from the varispeed must not be made.
    if (!input.mIsAppInput) {
        status = AUGraphConnectNodeInput(graph, input.mVarispeedNode->mNode, 0, input.mConverterNode->mNode, 0);
        if (status != noErr) {
            logError("connectNodesForInput/AUGraphConnectNodeInput", status);
            return status;
        }
    }
    status = connectFilterNodesForInput(input, graph, mixerNode, bus);
    if (status != noErr) {
        logError("connectFilterNodesForInput", status);
        return status;
    }
    return noErr;
}

// Puts one input through the same steps as init, but on a graph that may be running. A null input,
// a full graph and a missing device all return noErr without adding anything, so success does not
// prove that the input is in the mix.
OSStatus NVTSAudioEngineGraph::AddInput(std::shared_ptr<NVTSAudioGraphMixerInput> input)
{
    if (!input) return noErr;
    // Takes the first slot without a bus. Its index becomes the bus number, so a gap left by init
    // or by a removed input is filled again.
    int index = -1;
    for (int i = 0; i < kMaxGraphInputs; ++i)
        if (mInputs[i].mBus == -1) {
            index = i;
            break;
        }
    if (index < 0 || DeviceOfInputIsMissing(*input, mDelegate)) return noErr;
    NVTSAudioEngineGraphInput& slot = mInputs[index];
    const std::string deviceID = input->GetIdentifier();

    OSStatus status = createInputWithDeviceID(deviceID, slot, mDelegate, mGraphName);
    if (status != noErr) {
        logShort(status);
        return status;
    }
    slot.mFilterConfigurations = input->mFilterConfigs;
    slot.mDefaultFilterConfigurations = input->mDefaultFilterConfigs;
    if (mMixFormat.mSampleRate > 0) slot.mStreamFormat = mMixFormat;  // the effects' format
    status = makeGraphNodesForInput(mGraph, slot, mGraphName);
    if (status != noErr) {
        logError("makeGraphNodesForInput", status);
        return status;
    }
    status = slot.setupBuffers(mOutputNode, mOutputDevice, mOutputDeviceID);
    if (status != noErr) {
        logError("setupBuffers", status);
        return status;
    }
    status = connectNodesForInput(slot, mGraph, mMainMixer.mMixerNode, index);
    if (status != noErr) {
        logError("connectNodesForInput", status);
        return status;
    }
    computeThruOffset(slot.mInToOutSampleOffset, slot.mInputDevice, mOutputDevice);
    // The read state is cleared before capture begins, so that the slot starts from a fresh
    // position.
    if (!slot.mIsAppInput) {
        slot.resetReadState();
        slot.AddDeviceListener();
        // Registers again to include the new device. In a stopped graph this is left to start.
        if (isRunning()) listenToDevices(true);
        status = AudioOutputUnitStart(slot.mInputUnit);
        if (status != noErr) {
            logError("AudioOutputUnitStart", status);
            return status;
        }
    } else {
        NVTSDeviceObserverAppAudio::ActivateAppAudioDevice(deviceID, &ARKAudioDataReceivedCallback, &slot, mGraphName);
    }
    // Passing a result pointer makes the update return without waiting for the render thread, so
    // the new connections may take effect a little later. RemoveInputWithID passes null because it
    // has to wait.
    Boolean updated = false;
    status = AUGraphUpdate(mGraph, &updated);
    if (status != noErr) logError("AUGraphUpdate", status);
    return status;
}

// First cuts the slot off from the mixer and waits for rendering to leave it, and only then frees
// what the render callbacks use. Freed earlier, the buffers could be read in the middle of a
// cycle. An unknown id is no error.
OSStatus NVTSAudioEngineGraph::RemoveInputWithID(std::string inputID)
{
    const int index = GetIndexOfInputWithID(inputID);
    if (index < 0) return noErr;
    NVTSAudioEngineGraphInput& slot = mInputs[index];

    disconnectFilterNodesForInput(slot, mGraph, mMainMixer.mMixerNode, slot.mBus);
    stopListeningToOwnNodes(mParameterCommunication, slot, mGraphName);
    RemoveFilterGraphNodes(mGraph, slot, mGraphName, {});
    // Waits until no render cycle can reach the slot.
    const OSStatus result = AUGraphUpdate(mGraph, nullptr);
    if (result != noErr) logError("AUGraphUpdate", result);
    // The capture unit runs outside the graph, so the update above does not stop it. It must be
    // stopped before cleanup, since its callback works on the slot.
    OSStatus status = AudioOutputUnitStop(slot.mInputUnit);
    if (status != noErr) logError("AudioOutputUnitStop", status);
    slot.cleanup();
    snapshotListenedInputs();  // the slot's device no longer concerns the graph

    // The slot's own nodes go too, so that adding and removing inputs does not grow the graph.
    bool removed = false;
    // Nodes that never got a unit are passed over. The unit pointers are cleared because the units
    // belong to the graph and go with their nodes.
    for (const auto& node : {slot.mVarispeedNode, slot.mConverterNode}) {
        if (!node || !node->mAudioUnit) continue;
        status = AUGraphRemoveNode(mGraph, node->mNode);
        if (status != noErr) logError("AUGraphRemoveNode", status);
        removed = removed || status == noErr;
        node->mNode = 0;
        node->mAudioUnit = nullptr;
    }
    // The earlier update came before these removals, so they need one of their own, again waiting
    // until it is applied.
    if (removed) {
        status = AUGraphUpdate(mGraph, nullptr);
        if (status != noErr) logError("AUGraphUpdate", status);
    }
    // Reports the first update, the one that detached the slot from rendering. Later failures are
    // only logged.
    return result;
}

// Returns the first match, so if two slots carry the same id the lower one is found; -1 means
// none.
int NVTSAudioEngineGraph::GetIndexOfInputWithID(const std::string& inputID) const
{
    for (int i = 0; i < kMaxGraphInputs; ++i)
        if (mInputs[i].mInputID == inputID) return i;
    return -1;
}
