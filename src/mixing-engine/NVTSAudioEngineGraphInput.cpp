#include "mixing-engine/NVTSAudioEngineGraphInput.h"

#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "audio-toolbox/CARingBuffer.h"
#include "audio-toolbox/CAStreamBasicDescription.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Dispatch.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioGraphStatusText.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cstdlib>

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

using NVTSAudioGraphStatusText::statusText;

void logInputError(const char* where, OSStatus status)
{
    NPL_ERR("CoreAudio error in %s: %d ('%s')", where, static_cast<int>(status), statusText(status).c_str());
}

// A device that left (unplugged, its daemon gone) answers for no object: that is no error.
bool deviceGone(OSStatus status)
{
    return status == kAudioHardwareBadObjectError || status == kAudioHardwareBadDeviceError;
}

void freeBufferList(AudioBufferList* list)
{
    if (!list) return;
    for (UInt32 i = 0; i < list->mNumberBuffers; ++i) std::free(list->mBuffers[i].mData);
    std::free(list);
}

// Adds or removes the stream listener on each input stream of the device.
OSStatus forEachInputStream(NVTSAudioEngineGraphInput& slot, bool add)
{
    const AudioDeviceID device = slot.mInputDevice.mDeviceID;
    AudioObjectPropertyAddress address{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput,
                                       kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size);
    if (deviceGone(status)) {
        NPL_INF("the input device %s has left: no stream listener to %s", slot.mInputID.c_str(),
                add ? "add" : "remove");
        return status;
    }
    if (status != noErr) {
        logInputError("AudioObjectGetPropertyDataSize", status);
        return status;
    }
    std::vector<AudioStreamID> streams(size / sizeof(AudioStreamID));
    status = AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, streams.data());
    if (status != noErr) {
        if (!deviceGone(status)) logInputError("AudioObjectGetPropertyData", status);
        return status;
    }
    streams.resize(size / sizeof(AudioStreamID));
    for (AudioStreamID stream : streams) {
        AudioObjectPropertyAddress direction{kAudioStreamPropertyDirection, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
        UInt32 isInput = 0;
        UInt32 directionSize = sizeof(isInput);
        status = AudioObjectGetPropertyData(stream, &direction, 0, nullptr, &directionSize, &isInput);
        if (status != noErr) {
            if (!deviceGone(status)) logInputError("AudioObjectGetPropertyData", status);
            continue;
        }
        if (isInput == 0) continue;
        AudioObjectPropertyAddress format{kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal,
                                          kAudioObjectPropertyElementMain};
        if (add) {
            status = AudioObjectAddPropertyListener(stream, &format, streamListenerProc, &slot);
            if (status != noErr) logInputError("AudioObjectAddPropertyListener", status);
        } else {
            status = AudioObjectRemovePropertyListener(stream, &format, streamListenerProc, &slot);
            if (status != noErr && !deviceGone(status)) logInputError("AudioObjectRemovePropertyListener", status);
        }
    }
    return noErr;
}
}  // namespace

OSStatus AudioDevice::init(AudioDeviceID deviceID, bool isInput)
{
    mDeviceID = deviceID;
    mIsInput = isInput;
    if (deviceID == kAudioDeviceUnknown) return kAudioHardwareBadDeviceError;
    if (deviceID == kAppInputDeviceID) return noErr;

    const AudioObjectPropertyScope scope = isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    for (auto [selector, field] : {std::pair{AudioObjectPropertySelector(kAudioDevicePropertySafetyOffset), &mSafetyOffset},
                                   std::pair{AudioObjectPropertySelector(kAudioDevicePropertyBufferFrameSize),
                                             &mBufferSizeFrames}}) {
        AudioObjectPropertyAddress address{selector, scope, kAudioObjectPropertyElementMain};
        UInt32 value = 0;
        UInt32 size = sizeof(value);
        const OSStatus status = AudioObjectGetPropertyData(deviceID, &address, 0, nullptr, &size, &value);
        if (status != noErr)
            logInputError("AudioObjectGetPropertyData", status);
        else
            *field = value;
    }
    return noErr;
}

NVTSAudioEngineGraphInput::NVTSAudioEngineGraphInput() = default;

NVTSAudioEngineGraphInput::~NVTSAudioEngineGraphInput()
{
    // The graph cleans a slot up before it goes; this only guards against leaking its storage.
    delete mRingBuffer;
    delete mAppRingBuffer;
    freeBufferList(mInputBuffer);
}

void NVTSAudioEngineGraphInput::cleanup()
{
    if (mInputUnit) {
        AURenderCallbackStruct none{};
        AudioUnitSetProperty(mInputUnit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, &none,
                             sizeof(none));
    }
    if (mConverterNode && mConverterNode->mAudioUnit) {
        AURenderCallbackStruct none{};
        AudioUnitSetProperty(mConverterNode->mAudioUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                             &none, sizeof(none));
    }
    // Unregister from the capture before its ring goes.
    if (mIsAppInput && !mInputID.empty()) {
        NVTSDeviceObserverAppAudio::RemoveAppAudioCallback(mInputID, this, mOwner ? mOwner->mGraphName : std::string());
        mInputID.clear();
    }
    delete mRingBuffer;
    mRingBuffer = nullptr;
    {
        std::lock_guard lock(mMutex);
        if (mAppRingBuffer && (mAppRingBuffer->GetSilentFetches() > 0 || mAppRingBuffer->GetSkippedFrames() > 0))
            NPL_INF("the application ring of %s in %s answered %llu fetches with silence and skipped %llu frames",
                    mAppRingBuffer->GetInputID().c_str(), mAppRingBuffer->GetMixerID().c_str(),
                    (unsigned long long)mAppRingBuffer->GetSilentFetches(),
                    (unsigned long long)mAppRingBuffer->GetSkippedFrames());
        delete mAppRingBuffer;
        mAppRingBuffer = nullptr;
    }
    freeBufferList(mInputBuffer);
    mInputBuffer = nullptr;
    mInputBufferBytes = 0;

    RemoveDeviceListener();
    if (mInputUnit) AudioUnitUninitialize(mInputUnit);

    mInputID.clear();
    mInputDevice = AudioDevice{};
    mIsAppInput = false;
    mAppSampleRate = 0;
    mSampleRate = 0;
    resetReadState();
    mInToOutSampleOffset = 0;
    mBufferErrorCount = 0;
    mAppReadAligned = false;
    mBus = -1;
}

void NVTSAudioEngineGraphInput::resetReadState()
{
    mFirstInputTime = -1;
    mFirstOutputTime = -1;
    mInCycle = false;
    mMeasuring = false;
    mResumeMeasuring = false;
    mReanchor = false;
    mAnchorFrames = 0;
    mReadEnd = -1;
    mLateRead = false;
    mRateCorrection = 0;
    mRateIntegral = 0;
}

OSStatus NVTSAudioEngineGraphInput::AddDeviceListener()
{
    if (mInputDevice.mDeviceID == kAudioDeviceUnknown || mDeviceListenerAdded) return noErr;
    NPL_DBG("adding listener callback for %s (%d)", mInputID.c_str(), static_cast<int>(mInputDevice.mDeviceID));
    const OSStatus status = forEachInputStream(*this, true);
    mDeviceListenerAdded = status == noErr;
    return status;
}

OSStatus NVTSAudioEngineGraphInput::RemoveDeviceListener()
{
    if (mInputDevice.mDeviceID == kAudioDeviceUnknown || mInputDevice.mDeviceID == kAppInputDeviceID) return noErr;
    NPL_DBG("removing device listener callback for %s (%d)", mInputID.c_str(),
            static_cast<int>(mInputDevice.mDeviceID));
    mDeviceListenerAdded = false;
    return forEachInputStream(*this, false);
}

OSStatus streamListenerProc(AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* clientData)
{
    auto* slot = static_cast<NVTSAudioEngineGraphInput*>(clientData);
    NPL_DBG("streamListenerProc called for input %s", slot->mInputID.c_str());
    NVTSAudioEngineGraph* graph = slot->mOwner;
    if (!graph) return noErr;
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(graph->mStreamChangedMutex);
        handler.swap(graph->mStreamChangedBlock);
    }
    if (handler)
        dispatch_async(dispatch_get_main_queue(),
                       [handler = std::move(handler), inputID = slot->mInputID] { handler(inputID); });
    return noErr;
}

OSStatus NVTSAudioEngineGraphInput::GetUnitStreamFormat(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element,
                                                        AudioStreamBasicDescription& description,
                                                        const std::string& label)
{
    UInt32 size = sizeof(description);
    const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &description, &size);
    if (status != noErr)
        logInputError("GetUnitStreamFormat/AudioUnitGetProperty", status);
    else if (!label.empty())
        NPL_INF("%s %s", label.c_str(), CAStreamBasicDescription(description).AsString().c_str());
    return status;
}

OSStatus NVTSAudioEngineGraphInput::SetUnitStreamFormat(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element,
                                                        const AudioStreamBasicDescription& description)
{
    const OSStatus status =
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &description, sizeof(description));
    if (status != noErr) logInputError("SetUnitStreamFormat/AudioUnitSetProperty", status);
    return status;
}

OSStatus NVTSAudioEngineGraphInput::GetDeviceSampleRate(AudioDeviceID deviceID, Float64& sampleRate,
                                                        const std::string& label)
{
    AudioObjectPropertyAddress address{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                       kAudioObjectPropertyElementMain};
    UInt32 size = sizeof(sampleRate);
    const OSStatus status = AudioObjectGetPropertyData(deviceID, &address, 0, nullptr, &size, &sampleRate);
    if (status != noErr)
        logInputError("GetDeviceSampleRate/AudioObjectGetPropertyData", status);
    else
        NPL_INF("%s = %.2lf\n", label.c_str(), sampleRate);
    return status;
}

OSStatus NVTSAudioEngineGraphInput::setupBuffers(const std::shared_ptr<NVTSAudioEngineGraphNode>& outputNode,
                                                 const AudioDevice& outputDevice, const std::string& outputID)
{
    NPL_DBG("called for input %s and output %s", mInputID.c_str(), outputID.c_str());
    AudioStreamBasicDescription outputFormat{};
    if (!mIsAppInput) {
        UInt32 bufferFrames = 0;
        UInt32 size = sizeof(bufferFrames);
        OSStatus status = AudioUnitGetProperty(mInputUnit, kAudioDevicePropertyBufferFrameSize, kAudioUnitScope_Global,
                                               0, &bufferFrames, &size);
        if (status != noErr) {
            logInputError("setupBuffers/AudioUnitGetProperty", status);
            return status;
        }
        AudioStreamBasicDescription deviceFormat{};
        AudioStreamBasicDescription workingFormat{};
        GetUnitStreamFormat(mInputUnit, kAudioUnitScope_Input, 1, deviceFormat, "Input device input format:");
        GetUnitStreamFormat(mInputUnit, kAudioUnitScope_Output, 1, workingFormat, "Input device output format:");
        GetUnitStreamFormat(outputNode->mAudioUnit, kAudioUnitScope_Output, 0, outputFormat,
                            "Output device output format:");
        workingFormat.mChannelsPerFrame = std::min(deviceFormat.mChannelsPerFrame, outputFormat.mChannelsPerFrame);

        Float64 rate = 0;
        status = GetDeviceSampleRate(mInputDevice.mDeviceID, rate, "input device sample rate");
        if (status != noErr) {
            logInputError("GetDeviceSampleRate", status);
            return status;
        }
        workingFormat.mSampleRate = rate;
        mSampleRate = rate;

        SetUnitStreamFormat(mInputUnit, kAudioUnitScope_Output, 1, workingFormat);
        SetUnitStreamFormat(mVarispeedNode->mAudioUnit, kAudioUnitScope_Input, 0, workingFormat);

        // The input unit hands a cycle on in slices of its slice size at most; the device's
        // cycle may change while running, up to the largest one.
        UInt32 sliceFrames = 0;
        size = sizeof(sliceFrames);
        if (AudioUnitGetProperty(mInputUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                 &sliceFrames, &size) != noErr)
            sliceFrames = 0;
        const UInt32 takenFrames = std::max(bufferFrames, sliceFrames);
        freeBufferList(mInputBuffer);
        delete mRingBuffer;
        NVTSAudioEngineGraph::CreateInputBuffers(&mInputBuffer, &mRingBuffer, workingFormat.mChannelsPerFrame,
                                                 takenFrames * 4, workingFormat.mBytesPerFrame, bufferFrames);
        mInputBufferBytes = takenFrames * 4;

        for (auto [unit, scope] : {std::pair{mVarispeedNode->mAudioUnit, AudioUnitScope(kAudioUnitScope_Output)},
                                   std::pair{mConverterNode->mAudioUnit, AudioUnitScope(kAudioUnitScope_Input)}}) {
            status = SetUnitStreamFormat(unit, scope, 0, workingFormat);
            if (status != noErr) {
                logInputError("SetUnitStreamFormat", status);
                return status;
            }
        }
        setConverterOutputToMix(outputNode);
    } else {
        GetUnitStreamFormat(outputNode->mAudioUnit, kAudioUnitScope_Output, 0, outputFormat,
                            "Output device output format:");
        // Made here rather than by the first captured block: the capture thread must not allocate.
        AudioStreamBasicDescription ringFormat{};
        ringFormat.mFormatID = kAudioFormatLinearPCM;
        ringFormat.mBytesPerPacket = 4;
        NVTSAudioEngineGraph::GetStreamDescriptionForAppAudioRingBuffer(
            ringFormat, outputFormat.mSampleRate > 0 ? outputFormat.mSampleRate : 48000.0);
        const UInt32 frames = NVTSAudioEngineGraph::AppRingCapacityFrames(outputDevice.mBufferSizeFrames);
        std::lock_guard lock(mMutex);
        delete mAppRingBuffer;
        mAppRingBuffer = new NVTSSimpleRingBuffer(ringFormat, frames, mOwner ? mOwner->mGraphName : std::string(),
                                                  mInputID);
        mAppReadAligned = false;
        mAppSampleRate = 0;
        // The units take the ring's rate now; a first block at another rate sets its own.
        SetSampleRateForAudioUnits(ringFormat.mSampleRate);
        setConverterOutputToMix(outputNode);
    }
    GetUnitStreamFormat(mConverterNode->mAudioUnit, kAudioUnitScope_Output, 0, mStreamFormat,
                        "converter output format:");
    return noErr;
}

void NVTSAudioEngineGraphInput::setConverterOutputToMix(const std::shared_ptr<NVTSAudioEngineGraphNode>& outputNode)
{
    AudioStreamBasicDescription mix{};
    if (!outputNode || !mConverterNode ||
        GetUnitStreamFormat(outputNode->mAudioUnit, kAudioUnitScope_Input, 0, mix, "") != noErr)
        return;
    SetUnitStreamFormat(mConverterNode->mAudioUnit, kAudioUnitScope_Output, 0, mix);
}

OSStatus NVTSAudioEngineGraphInput::SetSampleRateForAudioUnits(Float64 sampleRate)
{
    if (sampleRate == mSampleRate) return noErr;
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 32;
    const AudioUnit varispeed = mVarispeedNode ? mVarispeedNode->mAudioUnit : nullptr;
    const AudioUnit converter = mConverterNode ? mConverterNode->mAudioUnit : nullptr;
    for (auto [unit, scope] : {std::pair{varispeed, AudioUnitScope(kAudioUnitScope_Input)},
                               std::pair{varispeed, AudioUnitScope(kAudioUnitScope_Output)},
                               std::pair{converter, AudioUnitScope(kAudioUnitScope_Input)}}) {
        const OSStatus status =
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof(format));
        if (status != noErr) {
            logInputError("SetUnitStreamFormat/AudioUnitSetProperty", status);
            NPL_ERR("CoreAudio error in mixer audio graph: %d ('%s')", static_cast<int>(status),
                    statusText(status).c_str());
            return status;
        }
    }
    mSampleRate = sampleRate;
    return noErr;
}

namespace {
template <typename Match>
std::shared_ptr<NVTSFilterConfiguration> findConfiguration(
    const std::vector<std::shared_ptr<NVTSFilterConfiguration>>& list, Match match)
{
    for (const auto& configuration : list)
        if (configuration && match(*configuration)) return configuration;
    return {};
}
}  // namespace

std::shared_ptr<NVTSFilterConfiguration> NVTSAudioEngineGraphInput::GetFilterConfigurationWithID(
    const std::string& filterID) const
{
    return findConfiguration(mFilterConfigurations, [&](const auto& c) { return c.mFilterConfigID == filterID; });
}

std::shared_ptr<NVTSFilterConfiguration> NVTSAudioEngineGraphInput::GetFilterConfigurationWithPluginID(
    const std::string& pluginID) const
{
    return findConfiguration(mFilterConfigurations, [&](const auto& c) { return c.mPluginID == pluginID; });
}

std::shared_ptr<NVTSFilterConfiguration> NVTSAudioEngineGraphInput::GetDefaultFilterConfigurationWithPluginID(
    const std::string& pluginID) const
{
    return findConfiguration(mDefaultFilterConfigurations, [&](const auto& c) { return c.mPluginID == pluginID; });
}

std::shared_ptr<NVTSAudioEngineGraphNode> NVTSAudioEngineGraphInput::GetGraphNodeForFilterConfigID(
    const std::string& filterID) const
{
    for (const auto& node : mFilterNodes)
        if (node && node->mFilterID == filterID) return node;
    return {};
}

std::shared_ptr<NVTSAudioEngineGraphNode> NVTSAudioEngineGraphInput::GetGraphNodeForPluginID(
    const std::string& pluginID) const
{
    const auto configuration = GetFilterConfigurationWithPluginID(pluginID);
    if (!configuration) return {};
    return GetGraphNodeForFilterConfigID(configuration->mFilterConfigID);
}

std::string NVTSAudioEngineGraphInput::GetD2Description(const std::string& prefix, const std::string&, int bus,
                                                        const std::string& outputName,
                                                        const NVTSAudioEngineGraphNode& outputNode, float gain) const
{
    std::vector<const NVTSAudioEngineGraphNode*> nodes;
    if (!mIsAppInput && mVarispeedNode) nodes.push_back(mVarispeedNode.get());
    if (mConverterNode) nodes.push_back(mConverterNode.get());
    for (const auto& node : mFilterNodes)
        if (node) nodes.push_back(node.get());

    const std::string busText = std::to_string(bus);
    const std::string input = "Input_" + busText + "_" + prefix;
    const std::string buffer = "InputBuffer_" + busText + "_" + prefix;
    std::string text;
    for (const auto* node : nodes) text += node->GetD2LoggingID(bus, prefix) + " : " + node->mName + "\n";
    text += "\n";
    text += input + ": " + mInputID + "\n";
    text += buffer + ": InputBuffer\n";
    const Float64 rate = mIsAppInput ? mAppSampleRate.load() : mSampleRate;
    text += input + " -> " + buffer + ": " + std::to_string(static_cast<long long>(rate / 1000)) + " kHz\n";
    if (!nodes.empty()) {
        text += buffer + " -> " + nodes.front()->GetD2LoggingID(bus, prefix) + ": " +
                nodes.front()->GetInputSampleRateString() + "\n";
        for (size_t i = 1; i < nodes.size(); ++i)
            text += nodes[i - 1]->GetD2LoggingID(bus, prefix) + " -> " + nodes[i]->GetD2LoggingID(bus, prefix) + ": " +
                    nodes[i - 1]->GetOutputSampleRateString() + "/ " + nodes[i]->GetInputSampleRateString() + "\n";
        text += nodes.back()->GetD2LoggingID(bus, prefix) + " -> " + outputName + ": " +
                std::to_string(static_cast<long long>(gain * 100)) + "% / " + outputNode.GetInputSampleRateString() +
                "\n";
    }
    text += "\n";
    return text;
}
