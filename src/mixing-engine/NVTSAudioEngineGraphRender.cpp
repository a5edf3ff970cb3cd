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
#include <cmath>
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
    // A cycle's slices share its host time: the length of the last whole cycle.
    if (timeStamp->mHostTime != input->mInputCycleHostTime.load(std::memory_order_relaxed)) {
        if (input->mInputCycleAccumulated > 0)
            input->mInputCycleFrames.store(input->mInputCycleAccumulated, std::memory_order_relaxed);
        input->mInputCycleHostTime.store(timeStamp->mHostTime, std::memory_order_relaxed);
        input->mInputCycleAccumulated = 0;
        input->mInputCycles.fetch_add(1, std::memory_order_release);
    }
    input->mInputCycleAccumulated += frames;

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

namespace {
// The read position that leaves the margin behind the newest captured frame once a cycle of the
// given length has been read.
Float64 anchoredOffset(Float64 sampleTime, Float64 end, Float64 cycleFrames)
{
    return sampleTime - (end - cycleFrames - NVTSAudioEngineGraph::kLatencyMarginFrames);
}

void resetWindow(NVTSAudioEngineGraphInput& input)
{
    input.mWindowError = 0;
    input.mWindowFrames = 0;
    input.mWindowCycles = 0;
    input.mWindowMinCushion = 1e300;
}

// Whether a read past the newest frame is a late input: no input cycle since the last output
// cycle and two input cycles read since one (a graph that dropped cycles, a thread woken late), or
// the first such read within kLateReadWindowInputCycles. A second one within the window is no
// late input but another phase. Render thread.
bool lateInput(NVTSAudioEngineGraphInput& input)
{
    const UInt32 inputCycleFrames = input.mInputCycleFrames.load(std::memory_order_relaxed);
    if (!input.mCycleAfterInput && input.mFramesSinceInput >= 2.0 * inputCycleFrames) return true;
    const UInt32 cycle = input.mInputCyclesSeen;
    const bool recent =
        input.mLateRead && cycle - input.mLateInputCycle <= NVTSAudioEngineGraph::kLateReadWindowInputCycles;
    if (!recent) {
        input.mLateRead = true;
        input.mLateInputCycle = cycle;
        return true;
    }
    if (cycle == input.mLateInputCycle) return true;
    input.mLateRead = false;
    return false;
}

// In one graph the output's cycle begins one input cycle after the input's last one began (the
// capture's time stamp is its first frame's). Two cycles apart: the graph ran the output before
// the input this time, and the input's frames of this cycle are not in yet. An anchor taken now
// would read a cycle further back for good (a place that plays in either order), so a resume's
// measure waits a few cycles (kResumeAnchorWaitCycles) for one with the input in first; where
// the two are not of one graph, the wait just ends there.
bool inputCycleMissing(const NVTSAudioEngineGraphInput& input)
{
    const UInt64 inputHost = input.mInputCycleHostTime.load(std::memory_order_relaxed);
    const Float64 rate = input.mSampleRate > 0 ? input.mSampleRate : 48000.0;
    const Float64 cycleNanos = input.mInputCycleFrames.load(std::memory_order_relaxed) * 1e9 / rate;
    if (inputHost == 0 || input.mCycleHostTime <= inputHost || !(cycleNanos > 0)) return false;
    return Float64(input.mCycleHostTime - inputHost) > 1.5 * cycleNanos;
}

// Reads so that what is read until the input's next cycle leaves the margin behind the newest
// captured frame, and takes the lead over the input's clock this gives as the one to keep. It is
// called in the first output cycle after an input cycle: output cycles shorter than the input's
// (a converter's pulls, several to one input cycle) read a whole input cycle until the next. An
// input cycle kept for reads that ran past the newest frame goes: they said nothing of the phases
// of the cycles anchored now.
void anchor(NVTSAudioEngineGraphInput& input, Float64 sampleTime, Float64 newest, Float64 cycleFrames,
            Float64 inputNow)
{
    const Float64 inputCycle = input.mInputCycleFrames.load(std::memory_order_relaxed);
    input.mAnchorInputCycle = inputCycle > cycleFrames ? inputCycle : 0;
    cycleFrames = std::max(cycleFrames, inputCycle);
    input.mExtraCushion = 0;
    input.mInToOutSampleOffset = anchoredOffset(sampleTime, newest, cycleFrames);
    input.mCycleStartRead = sampleTime - input.mInToOutSampleOffset;
    input.mCycleStartNewest = newest;
    input.mTargetLead = inputNow - input.mCycleStartRead;
    input.mAnchorInput = inputNow;
    input.mAnchorNewest = newest;
    input.mClockTrusted = true;
    input.mCalibrating = true;
    input.mAnchorFrames = 0;
    resetWindow(input);
}
}  // namespace

// Not the classic scheme (read offset = first output time - first input time + both devices'
// buffer sizes and safety offsets, corrected in 128-frame steps, varispeed at the ratio of the
// time stamps' rate scalars): PipeWire's devices report no safety offsets and change their cycle
// at will, so the offset would be a guess and each step an audible jump. The read is anchored to
// the measured newest captured frame instead, and drift is followed by steering the rate.
//
// The start of an output cycle: the varispeed's rate for it, and the read position. The first
// cycle after the input started, and the first after either device's cycle changed, measure the
// cycle's length; the first after the input's next cycle reads so that what it and the cycles
// until the input's next read leave kLatencyMarginFrames behind the newest captured frame
// (anchor). From then on the lead of the input's clock over the read position is kept where the
// anchor put it: its mean over a window steers the varispeed's rate (proportional and integral),
// so that clocks that drift apart are followed without jumps. On one clock the lead stays put and
// the rate stays at the clocks' ratio.
bool NVTSAudioEngineGraph::beginOutputCycle(NVTSAudioEngineGraphInput& input, Float64 sampleTime, OSStatus& status)
{
    NVTSAudioEngineGraph* graph = input.mOwner;
    AudioTimeStamp inputTime{};
    status = AudioDeviceGetCurrentTime(input.mInputDevice.mDeviceID, &inputTime);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "error: AudioDeviceGetCurrentTime for input returned %d",
                        static_cast<int>(status));
        status = noErr;
        input.mInputAway = true;
        return false;
    }
    if (input.mInputAway) {
        // The input's IO stopped (its device rested or left) and runs again: what the ring holds
        // and the read's anchor are of before. It starts over as after a start, this cycle the
        // one measured.
        input.mInputAway = false;
        input.resetReadState();
        input.mInCycle = true;
        input.mFirstInputTime.store(inputTime.mSampleTime, std::memory_order_relaxed);
    }
    AudioTimeStamp outputTime{};
    status = AudioDeviceGetCurrentTime(graph->mOutputDevice.mDeviceID, &outputTime);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "AudioDeviceGetCurrentTime for out returned %d", static_cast<int>(status));
        status = noErr;
        return false;
    }

    CARingBufferSampleTime start = 0, end = 0;
    input.mRingBuffer->GetTimeBounds(start, end);
    const Float64 newest = static_cast<Float64>(end);
    const Float64 inputNow = inputTime.mSampleTime;
    // Whether the input has begun a cycle since the last output cycle began.
    const UInt32 inputCycles = input.mInputCycles.load(std::memory_order_acquire);
    const bool afterInput = inputCycles != input.mInputCyclesSeen;
    // The output ran no cycle of its own while the input ran several: it resumes after a stop, or
    // begins long after the input did (a published node first recorded after the start).
    const bool idleOutput = inputCycles - input.mInputCyclesSeen > kResumeInputCycles;
    const bool resumed = input.mFirstOutputTime >= 0 && idleOutput;
    input.mInputCyclesSeen = inputCycles;
    input.mCycleAfterInput = afterInput;
    if (afterInput) input.mFramesSinceInput = 0;
    if (idleOutput && std::abs(inputNow - newest) <= kLatencyMarginFrames) {
        // The output's first cycle after it stopped while the input ran on (a published node
        // nobody recorded), or its very first one then, right after an input cycle (one graph,
        // inputs first): read at once as an anchor after a whole input cycle would (this cycle
        // plays, no cushion is taken for the gap), and anchor on the length of the cycle after
        // it. This first cycle is no measure: a node that starts again may ask for more than a
        // cycle once (its resampler's priming, a time line that leapt), and a cushion for that
        // would be kept for good. Clocks apart (the input's time is not at its newest frame)
        // measure first.
        if (input.mFirstOutputTime < 0) input.mFirstOutputTime = sampleTime;
        input.mRateCorrection = 0;
        input.mRateIntegral = 0;
        anchor(input, sampleTime, newest, 0, inputNow);
        input.mMeasuring = true;
        input.mResumeMeasuring = true;
        input.mMeasuredInputCycles = inputCycles + 2;
        input.mAnchorWaitCycles = 0;
        input.mAnchorFrames = 0;
    } else if (input.mFirstOutputTime < 0) {
        if (input.mAnchorFrames > 0 && afterInput) {
            input.mFirstOutputTime = sampleTime;
            input.mRateCorrection = 0;
            input.mRateIntegral = 0;
            anchor(input, sampleTime, newest, input.mAnchorFrames, inputNow);
        } else {
            input.mAnchorFrames = 0;  // this cycle is measured instead
        }
    } else if (input.mReanchor.exchange(false, std::memory_order_acq_rel) || resumed ||
               (!input.mMeasuring &&
                (sampleTime < input.mReadEnd ||
                 input.mInputCycleFrames.load(std::memory_order_relaxed) + kLatencyMarginFrames <
                     input.mAnchorInputCycle))) {
        // Anchored anew, at the length of the output cycle before, once the input has run a whole
        // cycle of its own since (the one under way may be of the old length) and its captured
        // frames keep up with its clock again; or after kMaxAnchorWaitCycles. Also when the
        // output's time went back: its time line was taken over by another clock (a virtual
        // device's IO moving onto the graph's), and the phases of the cycles are new; and when
        // the input's cycle has become shorter by more than the margin than the one the anchor
        // read for (a cycle of the old length came late, after the change, and was taken for the
        // new one). And when the output resumes at a phase of its own.
        input.mMeasuring = true;
        input.mResumeMeasuring = false;
        input.mMeasuredInputCycles = inputCycles + 2;
        input.mAnchorWaitCycles = 0;
        input.mAnchorFrames = 0;
    } else if (input.mMeasuring && ++input.mAnchorWaitCycles < kMaxAnchorWaitCycles &&
               (static_cast<SInt32>(inputCycles - input.mMeasuredInputCycles) < 0 || !afterInput ||
                inputNow - newest > input.mInputCycleFrames.load(std::memory_order_relaxed) + 2 * kLatencyMarginFrames ||
                (input.mResumeMeasuring && input.mAnchorWaitCycles < kResumeAnchorWaitCycles &&
                 inputCycleMissing(input)))) {
        input.mAnchorFrames = 0;  // still waiting: this cycle is the one measured
    } else if (input.mMeasuring) {
        input.mMeasuring = false;
        input.mResumeMeasuring = false;
        const Float64 before = input.mInToOutSampleOffset;
        anchor(input, sampleTime, newest, input.mAnchorFrames, inputNow);
        if (input.mInToOutSampleOffset != before) input.mReadJumps.fetch_add(1, std::memory_order_relaxed);
    } else {
        const Float64 readStart = sampleTime - input.mInToOutSampleOffset;
        const Float64 consumed = readStart - input.mCycleStartRead;
        if (consumed > 0) {
            input.mWindowError += (inputNow - readStart - input.mTargetLead) * consumed;
            input.mWindowFrames += consumed;
            ++input.mWindowCycles;
            // What the ring still held after the last cycle read, as that cycle began.
            input.mWindowMinCushion = std::min(input.mWindowMinCushion, input.mCycleStartNewest - readStart);
        }
        input.mCycleStartRead = readStart;
        input.mCycleStartNewest = newest;
        const Float64 rate = input.mSampleRate > 0 ? input.mSampleRate : 48000.0;
        const Float64 inputCycle = input.mInputCycleFrames.load(std::memory_order_relaxed);
        if (input.mWindowFrames >= kCorrectionWindowSeconds * rate && input.mWindowCycles >= kMinWindowCycles &&
            input.mWindowMinCushion > 2 * inputCycle + input.mExtraCushion + kLatencyMarginFrames) {
            // However the clocks were read, the ring holds more than every phase of the input's
            // cycles needs all through the window: the read moves up to the anchor's place.
            const Float64 jump = input.mWindowMinCushion - (inputCycle + input.mExtraCushion + kLatencyMarginFrames);
            input.mInToOutSampleOffset -= jump;
            input.mCycleStartRead += jump;
            input.mTargetLead -= jump;
            input.mReadJumps.fetch_add(1, std::memory_order_relaxed);
            resetWindow(input);
        } else if (input.mWindowFrames >= kCorrectionWindowSeconds * rate && input.mWindowCycles >= kMinWindowCycles) {
            const Float64 error = input.mWindowError / input.mWindowFrames;
            // The input's clock is trusted while it has moved as far as its captured frames since
            // the anchor, and while the lead it gives has changed as the ring's cushion has (each
            // to within a capture cycle and the margin): a device whose time jumps or runs at
            // another pace than its audio only has the lead followed from then on, and drift is
            // left to the ring's checks.
            const Float64 clockMoved = inputNow - input.mAnchorInput;
            const Float64 framesMoved = newest - input.mAnchorNewest;
            const Float64 tolerance = inputCycle + 2 * kLatencyMarginFrames;
            input.mClockTrusted =
                input.mClockTrusted && std::abs(clockMoved - framesMoved) <= tolerance + 0.0002 * std::abs(clockMoved) &&
                (input.mCalibrating || std::abs(input.mWindowMinCushion - input.mCalibratedCushion - error) <= tolerance);
            if (input.mCalibrating || !input.mClockTrusted) {
                // The first window after an anchor sets the lead to keep: its mean, free of the
                // jitter of when the thread woke at the anchor.
                if (input.mCalibrating) input.mCalibratedCushion = input.mWindowMinCushion;
                input.mTargetLead += error;
                input.mCalibrating = false;
                if (!input.mClockTrusted) input.mRateIntegral = 0;
                input.mRateCorrection = input.mRateIntegral;
            } else if (std::abs(error) > std::max(kDeadbandFrames, kDeadbandCycleShare * inputCycle)) {
                const Float64 step = error / (kCorrectionSeconds * rate);
                input.mRateIntegral = std::clamp(input.mRateIntegral + step * kCorrectionWindowSeconds,
                                                 -kMaxRateCorrection, kMaxRateCorrection);
                input.mRateCorrection = std::clamp(input.mRateIntegral + step, -kMaxRateCorrection, kMaxRateCorrection);
            } else {
                input.mRateCorrection = input.mRateIntegral;
            }
            resetWindow(input);
        }
    }

    const Float64 rate = inputTime.mRateScalar / outputTime.mRateScalar * (1.0 + input.mRateCorrection);
    status = AudioUnitSetParameter(input.mVarispeedNode->mAudioUnit, kVarispeedParam_PlaybackRate,
                                   kAudioUnitScope_Global, 0, static_cast<AudioUnitParameterValue>(rate), 0);
    if (status != noErr) {
        NVAV_RENDER_LOG(eDbgPrintLevelError, "CoreAudio error in mixer audio graph: %d ('%s')",
                        static_cast<int>(status), StatusChars(status).text);
        return false;
    }
    return true;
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

    // A device cycle longer than a slice reaches here in slices that share its host time.
    const Float64 sampleTime = timeStamp->mSampleTime;
    if (!input->mInCycle || timeStamp->mHostTime != input->mCycleHostTime) {
        input->mInCycle = true;
        input->mCycleHostTime = timeStamp->mHostTime;
        OSStatus status = noErr;
        if (!beginOutputCycle(*input, sampleTime, status)) {
            input->mInCycle = false;  // the next slice tries again
            if (status == noErr) silence(data);
            return status;
        }
    }
    input->mReadEnd = sampleTime + frames;
    if (input->mFirstOutputTime < 0) {
        // The first cycle after the input started is silent; it measures the cycle's length.
        input->mAnchorFrames += frames;
        silence(data);
        return noErr;
    }
    if (input->mMeasuring) input->mAnchorFrames += frames;

    const Float64 readTime = sampleTime - input->mInToOutSampleOffset;
    const CARingBufferError result = ring->Fetch(data, frames, static_cast<CARingBufferSampleTime>(readTime));
    input->mFramesSinceInput += frames;
    if (result == kCARingBufferError_OK) {
        input->mBufferErrorCount = 0;
        return noErr;
    }

    // Off the ring: the read position moves at once to where this read would have left the
    // margin (the input stalled or ran away, or a clock jumped).
    CARingBufferSampleTime start = 0, end = 0;
    ring->GetTimeBounds(start, end);
    if (result < 0) {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is behind");
        if (result == kCARingBufferFetch_EndsBeforeStart) {
            NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is way behind - silencing");
            silence(data);
            ++input->mBufferErrorCount;
        }
    } else {
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is ahead");
        if (result == kCARingBufferFetch_StartsAfterEnd) {
            NVAV_RENDER_LOG(eDbgPrintLevelDebug, "ring buffer is way ahead - silencing");
            silence(data);
            ++input->mBufferErrorCount;
        }
    }
    // Past the newest frame a late input leaves a gap and the read stays (lateInput); otherwise
    // the input's cycles come at another phase than when the read was anchored (clocks apart, or
    // cycles changed at different times): from then on one input cycle more keeps every phase
    // covered.
    if (!(result > 0 && !input->mMeasuring && lateInput(*input))) {
        if (result > 0)
            input->mExtraCushion = static_cast<Float64>(input->mInputCycleFrames.load(std::memory_order_relaxed));
        input->mInToOutSampleOffset =
            anchoredOffset(sampleTime, static_cast<Float64>(end) - (result > 0 ? input->mExtraCushion : 0), frames);
        const Float64 jump = (sampleTime - input->mInToOutSampleOffset) - readTime;
        input->mCycleStartRead += jump;  // the cycle's reading and lead as if it had begun there
        input->mTargetLead -= jump;
        input->mReadJumps.fetch_add(1, std::memory_order_relaxed);
        resetWindow(*input);
        NVAV_RENDER_LOG(eDbgPrintLevelDebug, "adjusted mInToOutSampleOffset to %.4f", input->mInToOutSampleOffset);
    }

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
        if (slot == kMaxGraphInputs) NPL_INF("too many buffer errors, restarting audio graph %s", graph->mGraphName.c_str());
        handler(std::string());
    } else {
        handler(graph->mInputs[slot].mInputID);
    }
}
