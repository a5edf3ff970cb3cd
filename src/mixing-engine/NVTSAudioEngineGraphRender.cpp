// The graph's audio-thread side: device capture into the slot ring, the render callbacks with
// drift correction, application audio arriving from the capture kit, and the hand-off of their
// requests (rebuild, captured-rate change) to the main run loop. Nothing here allocates, waits
// for a lock or writes a log line itself: lines go through NVAVDeferredLog.
#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "audio-toolbox/CARingBuffer.h"
#include "av-engine/NVAVDeferredLog.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

void silence(AudioBufferList* data)
{
    if (!data) return;
    for (UInt32 i = 0; i < data->mNumberBuffers; ++i)
        if (data->mBuffers[i].mData) std::memset(data->mBuffers[i].mData, 0, data->mBuffers[i].mDataByteSize);
}

// Four characters of a status, without allocating.
struct StatusChars {
    explicit StatusChars(OSStatus status)
    {
        const UInt32 code = static_cast<UInt32>(status);
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(code >> (24 - 8 * i));
            text[i] = c < 0x20 || c > 0x7e ? '?' : c;
        }
    }
    char text[5] = {};
};

int slotIndex(const NVTSAudioEngineGraphInput& input)
{
    return input.mOwner ? static_cast<int>(&input - input.mOwner->mInputs) : -1;
}
}  // namespace

void NVTSAudioEngineGraph::computeThruOffset(Float64& offset, const AudioDevice& inputDevice,
                                             const AudioDevice& outputDevice)
{
    const SInt32 sum = static_cast<SInt32>(inputDevice.mSafetyOffset) + static_cast<SInt32>(inputDevice.mBufferSizeFrames) +
                       static_cast<SInt32>(outputDevice.mBufferSizeFrames) +
                       static_cast<SInt32>(outputDevice.mSafetyOffset);
    offset = static_cast<Float64>(sum);
}

OSStatus NVTSAudioEngineGraph::inputProc(void* clientData, AudioUnitRenderActionFlags* flags,
                                         const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames, AudioBufferList*)
{
    auto* input = static_cast<NVTSAudioEngineGraphInput*>(clientData);
    if (input->mIsAppInput) return noErr;
    if (input->mFirstInputTime.load(std::memory_order_relaxed) < 0)
        input->mFirstInputTime.store(timeStamp->mSampleTime, std::memory_order_release);

    AudioBufferList* buffers = input->mInputBuffer;
    if (!buffers || !input->mRingBuffer) return noErr;
    if (frames * 4 > input->mInputBufferBytes) {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "error: AudioUnitRender returned %d", static_cast<int>(kAudio_ParamError));
        return kAudio_ParamError;
    }
    for (UInt32 i = 0; i < buffers->mNumberBuffers; ++i) buffers->mBuffers[i].mDataByteSize = frames * 4;
    OSStatus status = AudioUnitRender(input->mInputUnit, flags, timeStamp, bus, frames, buffers);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "error: AudioUnitRender returned %d", static_cast<int>(status));
        return status;
    }
    status = input->mRingBuffer->Store(buffers, frames, static_cast<CARingBufferSampleTime>(timeStamp->mSampleTime));
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "error: mRingBuffer->Store returned %d", static_cast<int>(status));
        return status;
    }
    return noErr;
}

OSStatus NVTSAudioEngineGraph::outputProc(void* clientData, AudioUnitRenderActionFlags*,
                                          const AudioTimeStamp* timeStamp, UInt32, UInt32 frames, AudioBufferList* data)
{
    auto* input = static_cast<NVTSAudioEngineGraphInput*>(clientData);
    NVTSAudioEngineGraph* graph = input->mOwner;
    const Float64 firstInputTime = input->mFirstInputTime.load(std::memory_order_acquire);
    if (firstInputTime < 0) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "error: input->mFirstInputTime < 0.");
        silence(data);
        return noErr;
    }
    if (input->mInputDevice.mDeviceID == kAudioDeviceUnknown) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "error: mInputDevice.mDeviceID == kAudioDeviceUnknown");
        silence(data);
        return noErr;
    }
    CARingBuffer* ring = input->mRingBuffer;
    if (!ring || !graph) {
        silence(data);
        return noErr;
    }

    AudioTimeStamp inputTime{};
    OSStatus status = AudioDeviceGetCurrentTime(input->mInputDevice.mDeviceID, &inputTime);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "error: AudioDeviceGetCurrentTime for input returned %d",
                        static_cast<int>(status));
        silence(data);
        return noErr;
    }
    AudioTimeStamp outputTime{};
    status = AudioDeviceGetCurrentTime(graph->mOutputDevice.mDeviceID, &outputTime);
    if (status != noErr) {
        silence(data);
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "AudioDeviceGetCurrentTime for out returned %d", static_cast<int>(status));
        return noErr;
    }

    const Float64 rate = inputTime.mRateScalar / outputTime.mRateScalar;
    status = AudioUnitSetParameter(input->mVarispeedNode->mAudioUnit, kVarispeedParam_PlaybackRate,
                                   kAudioUnitScope_Global, 0, static_cast<AudioUnitParameterValue>(rate), 0);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "CoreAudio error in mixer audio graph: %d ('%s')",
                        static_cast<int>(status), StatusChars(status).text);
        return status;
    }

    const Float64 sampleTime = timeStamp->mSampleTime;
    if (input->mFirstOutputTime < 0) {
        input->mFirstOutputTime = sampleTime;
        Float64 thru = 0;
        computeThruOffset(thru, input->mInputDevice, graph->mOutputDevice);
        input->mInToOutSampleOffset = sampleTime - firstInputTime + thru;
        silence(data);
        return noErr;
    }

    const Float64 readTime = sampleTime - input->mInToOutSampleOffset;
    const CARingBufferError result = ring->Fetch(data, frames, static_cast<CARingBufferSampleTime>(readTime));
    if (result == kCARingBufferError_OK) {
        input->mBufferErrorCount = 0;
        return noErr;
    }

    CARingBufferSampleTime start = 0, end = 0;
    ring->GetTimeBounds(start, end);
    if (result < 0) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is behind");
        if (result == kCARingBufferFetch_EndsBeforeStart) {
            NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is way behind - silencing");
            silence(data);
            ++input->mBufferErrorCount;
        }
        input->mInToOutSampleOffset -= std::max(kAdjustmentOffsetSamples, readTime - static_cast<Float64>(start));
    } else {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is ahead");
        if (result == kCARingBufferFetch_StartsAfterEnd) {
            NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is way ahead - silencing");
            silence(data);
            ++input->mBufferErrorCount;
        }
        input->mInToOutSampleOffset +=
            std::max(kAdjustmentOffsetSamples, static_cast<Float64>(frames) + readTime - static_cast<Float64>(end));
    }
    NVAV_RENDER_LOG(eDbgPrintLevelDebug, "adjusted mInToOutSampleOffset to %.4f", input->mInToOutSampleOffset);

    if (input->mBufferErrorCount >= kBufferErrorsBeforeRestart) graph->requestRestart(kMaxGraphInputs);
    return noErr;
}

void NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(AudioBufferList* buffers, UInt64 frames, Float64 sampleRate,
                                                        int64_t, void* clientData)
{
    if (!clientData) return;
    auto* input = static_cast<NVTSAudioEngineGraphInput*>(clientData);
    NVTSSimpleRingBuffer* ring = input->mAppRingBuffer;
    if (!ring) return;
    NVTSAudioEngineGraph* graph = input->mOwner;
    const Float64 recorded = input->mAppSampleRate.load(std::memory_order_relaxed);
    if (recorded == 0) {
        NVAV_RENDER_LOG(eDbgPrintLevelInfo, "NVTSAudioEngineGraph: creating buffer with sample rate %lf", sampleRate);
        input->mAppSampleRate.store(sampleRate, std::memory_order_release);
        if (graph) graph->requestRateUpdate(slotIndex(*input));
    } else if (!(sampleRate == recorded)) {
        NVAV_RENDER_LOG(eDbgPrintLevelInfo,
                        "NVTSAudioEngineGraph: new buffer sample rate %lf does not match old sample rate %lf for "
                        "input %s, restarting Audio Graph ",
                        sampleRate, recorded, input->mInputID.c_str());
        if (graph) graph->requestRestart(slotIndex(*input));
    }
    ring->Store(buffers, frames);
}

OSStatus NVTSAudioEngineGraph::outputProc_AppInput(void* clientData, AudioUnitRenderActionFlags*,
                                                   const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* data)
{
    auto* input = static_cast<NVTSAudioEngineGraphInput*>(clientData);
    NVTSSimpleRingBuffer* ring = input->mAppRingBuffer;
    if (ring) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "outputProc_AppInput: fetching %d frames from input %s for mixer %s",
                        static_cast<int>(frames), input->mInputID.c_str(),
                        input->mOwner ? input->mOwner->mGraphName.c_str() : "");
        if (!input->mAppReadAligned) {
            ring->AlignReadOffset(frames);
            input->mAppReadAligned = true;
        }
        ring->Fetch(data, frames);
    } else {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "outputProc_AppInput called for input that is not an app input");
        silence(data);
    }
    return noErr;
}

// --- requests of the audio threads ---------------------------------------------------------------

void NVTSAudioEngineGraph::requestRestart(int slot)
{
    bool expected = false;
    if (!mRestartRequested.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
    mRestartSlot.store(slot, std::memory_order_release);
    if (mRequestSource) CFRunLoopSourceSignal(mRequestSource);
}

void NVTSAudioEngineGraph::requestRateUpdate(int slot)
{
    if (slot < 0 || slot >= kMaxGraphInputs) return;
    mRateUpdateSlots.fetch_or(1u << slot, std::memory_order_acq_rel);
    if (mRequestSource) CFRunLoopSourceSignal(mRequestSource);
}

void NVTSAudioEngineGraph::performRequests(void* info)
{
    auto* graph = static_cast<NVTSAudioEngineGraph*>(info);
    const UInt32 rates = graph->mRateUpdateSlots.exchange(0, std::memory_order_acq_rel);
    for (int i = 0; i < kMaxGraphInputs; ++i) {
        NVTSAudioEngineGraphInput& input = graph->mInputs[i];
        if ((rates & (1u << i)) == 0 || !input.mIsAppInput) continue;
        const Float64 rate = input.mAppSampleRate.load(std::memory_order_acquire);
        if (rate > 0) input.SetSampleRateForAudioUnits(rate);
    }

    const int slot = graph->mRestartSlot.exchange(-1, std::memory_order_acq_rel);
    if (slot < 0) return;
    StreamChangedBlock handler;
    {
        std::lock_guard lock(graph->mStreamChangedMutex);
        handler.swap(graph->mStreamChangedBlock);
    }
    if (!handler) return;
    if (slot >= kMaxGraphInputs) {
        NPL_INF("too many buffer errors, restarting audio graph %s", graph->mGraphName.c_str());
        handler(std::string());
    } else {
        handler(graph->mInputs[slot].mInputID);
    }
}
