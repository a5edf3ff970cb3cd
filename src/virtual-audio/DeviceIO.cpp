// The IO cycle of a device: start and stop, the shared clock and the loop-back ring.
#include "virtual-audio/Device.h"

#include "dispatch/MachTime.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/Plugin.h"
#include "virtual-audio/VirtualDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tva {

std::atomic<UInt64> Device::kNumberTimeStamps{0};
std::atomic<UInt64> Device::kAnchorHostTime{0};
UInt32 Device::sRunningDevices = 0;

namespace {

constexpr SInt64 kNeverWritten = std::numeric_limits<SInt64>::min();
constexpr UInt64 kRingMask = Device::kRingFrames - 1;

// The IO thread logs a repeated refusal only now and then: a log call may block, and a client that
// keeps getting refused would otherwise log on every cycle.
bool shouldLogIOError(std::atomic<UInt32>& count) { return (count.fetch_add(1, std::memory_order_relaxed) & 4095) == 0; }

// Absolute frame number of a sample time; out-of-range values map far from any written frame.
SInt64 truncatedFrame(Float64 sampleTime) {
    if (!(std::fabs(sampleTime) < 9.0e18)) return kNeverWritten + 1;
    return SInt64(sampleTime);
}

SInt64 roundedFrame(Float64 sampleTime) {
    if (!(std::fabs(sampleTime) < 9.0e18)) return kNeverWritten + 1;
    return SInt64(std::round(sampleTime));  // halves away from zero
}

}  // namespace

bool Device::isAuthorizedWriter(UInt32 clientID) const {
    for (const auto& writer : mWriters)
        if (writer.load(std::memory_order_acquire) == clientID) return true;
    return false;
}

OSStatus Device::startIO(UInt32 clientID) {
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    if (isOutput()) {
        // Only the GUI program plays into an Out device; hiding it from others protects nothing.
        auto plugin = mPlugin.lock();
        if (clientID == 0 || !plugin || !plugin->isTessaroClientID(clientID)) {
            TVA_ERR("client may not start IO on an output device");
            return kAudioHardwareIllegalOperationError;
        }
    }
    if (streamRingBuffer == nullptr) {
        TVA_DBG("allocating ring buffer for device %p", static_cast<void*>(this));
        auto* ring = new float[size_t(kRingFrames) * kChannels]();
        auto* times = new SInt64[kRingFrames];
        std::fill(times, times + kRingFrames, kNeverWritten);
        std::lock_guard<std::recursive_mutex> ringLock(mRingLock);
        streamRingBuffer = ring;
        mRingFrameTimes = times;
    }
    const UInt64 count = mIOClientCount.load();
    if (count == std::numeric_limits<UInt64>::max()) return kAudioHardwareIllegalOperationError;
    if (isOutput()) {
        // A start the device could not let write would be a silent failure: refuse it instead.
        bool registered = false;
        for (auto& writer : mWriters) {
            UInt32 expected = 0;
            if (writer.compare_exchange_strong(expected, clientID)) {
                registered = true;
                break;
            }
        }
        if (!registered) {
            TVA_ERR("too many clients writing to this device");
            return kAudioHardwareIllegalOperationError;
        }
    }
    auto started = std::find_if(mClientStarts.begin(), mClientStarts.end(),
                                [clientID](const auto& entry) { return entry.first == clientID; });
    if (started != mClientStarts.end())
        ++started->second;
    else
        mClientStarts.emplace_back(clientID, 1);
    if (count == 0) {
        mIOClientCount.store(1);
        // The shared clock is anchored only when no device runs: a device joining later keeps
        // the time line of those already running.
        if (sRunningDevices++ == 0) {
            kNumberTimeStamps.store(0);
            kAnchorHostTime.store(mach_absolute_time());
            TVA_DBG("started IO for first device");
        } else {
            TVA_DBG("started IO for device %llu", 1ull);
        }
        return kAudioHardwareNoError;
    }
    mIOClientCount.store(count + 1);
    TVA_DBG("started IO for device %llu", static_cast<unsigned long long>(count + 1));
    return kAudioHardwareNoError;
}

OSStatus Device::stopIO(UInt32 clientID) {
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    const UInt64 count = mIOClientCount.load();
    if (count == 0) {
        TVA_ERR("IO already stopped");
        return kAudioHardwareIllegalOperationError;
    }
    // A client stops only the IO it started itself: any other stop would end the IO of the
    // clients that run, and on an Out device free the ring they play into.
    auto started = std::find_if(mClientStarts.begin(), mClientStarts.end(),
                                [clientID](const auto& entry) { return entry.first == clientID; });
    if (started == mClientStarts.end()) {
        TVA_ERR("client has not started IO on this device");
        return kAudioHardwareIllegalOperationError;
    }
    if (--started->second == 0) mClientStarts.erase(started);
    for (auto& writer : mWriters) {
        UInt32 expected = clientID;
        if (clientID != 0 && writer.compare_exchange_strong(expected, 0)) break;
    }
    if (count == 1) {
        std::lock_guard<std::recursive_mutex> ringLock(mRingLock);
        mIOClientCount.store(0);
        delete[] streamRingBuffer;
        delete[] mRingFrameTimes;
        streamRingBuffer = nullptr;
        mRingFrameTimes = nullptr;
        if (sRunningDevices > 0) --sRunningDevices;
        TVA_DBG("stopped IO for last device");
        return kAudioHardwareNoError;
    }
    mIOClientCount.store(count - 1);
    TVA_DBG("stopped IO for device %llu", static_cast<unsigned long long>(count - 1));
    return kAudioHardwareNoError;
}

OSStatus Device::getZeroTimeStamp(Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed) {
    // Lock-free: the anchor and the rate are atomics, and the period count follows from the
    // time elapsed since the anchor, so a stalled IO thread never lags behind.
    const UInt64 now = mach_absolute_time();
    const Float64 ticksPerPeriod = mHostTicksPerFrame.load() * Float64(kRingFrames);
    const UInt64 anchor = kAnchorHostTime.load();
    UInt64 n = 0;
    if (now > anchor && ticksPerPeriod > 0) {
        n = UInt64(Float64(now - anchor) / ticksPerPeriod);
        while (anchor + UInt64(ticksPerPeriod * Float64(n + 1)) <= now) ++n;
        while (n > 0 && anchor + UInt64(ticksPerPeriod * Float64(n)) > now) --n;
    }
    kNumberTimeStamps.store(n);
    if (outSampleTime) *outSampleTime = Float64(n) * Float64(kRingFrames);
    if (outHostTime) *outHostTime = UInt64(Float64(n) * ticksPerPeriod + Float64(anchor));
    if (outSeed) *outSeed = 1;
    return kAudioHardwareNoError;
}

OSStatus Device::willDoIOOperation(UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace) const {
    const bool handled =
        operationID == kAudioServerPlugInIOOperationReadInput || operationID == kAudioServerPlugInIOOperationWriteMix;
    if (outWillDo) *outWillDo = handled;
    if (outWillDoInPlace) *outWillDoInPlace = true;
    return kAudioHardwareNoError;
}

OSStatus Device::doIOOperation(AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID, UInt32 frameCount,
                               const AudioServerPlugInIOCycleInfo* cycleInfo, void* mainBuffer, void*) {
    if (!isStreamObjectID(streamObjectID)) {
        if (shouldLogIOError(mIOErrors)) TVA_ERR("bad stream ID");
        return kAudioHardwareBadObjectError;
    }
    if (operationID != kAudioServerPlugInIOOperationWriteMix && operationID != kAudioServerPlugInIOOperationReadInput) {
        char code[5] = {char(operationID >> 24), char(operationID >> 16), char(operationID >> 8), char(operationID), 0};
        if (shouldLogIOError(mIOErrors)) TVA_LOG(Error, "unhandled operation: '%s'", code);
        return kAudioHardwareNoError;
    }
    if (cycleInfo == nullptr || mainBuffer == nullptr) {
        if (shouldLogIOError(mIOErrors)) TVA_ERR("no cycle information or buffer");
        return kAudioHardwareIllegalOperationError;
    }
    if (operationID == kAudioServerPlugInIOOperationWriteMix) {
        if (!isAuthorizedWriter(clientID)) {
            if (shouldLogIOError(mIOErrors)) TVA_ERR("client may not write to this device");
            return kAudioHardwareIllegalOperationError;
        }
        writeOutputData(frameCount, cycleInfo->mOutputTime.mSampleTime, static_cast<const float*>(mainBuffer));
    } else {
        readInputData(frameCount, cycleInfo->mInputTime.mSampleTime, static_cast<float*>(mainBuffer));
    }
    return kAudioHardwareNoError;
}

void Device::writeOutputData(UInt32 frameCount, Float64 sampleTime, const float* source) {
    std::lock_guard<std::recursive_mutex> lock(mRingLock);
    if (streamRingBuffer == nullptr) {
        if (shouldLogIOError(mIOErrors)) TVA_LOG(Error, "no streamRingBuffer in device %d", int(mObjectID));
        return;
    }
    // More than one lap in one operation cannot be kept: only the first lap is written.
    const UInt32 frames = std::min(frameCount, kRingFrames);
    const SInt64 first = truncatedFrame(sampleTime);
    const float gain = mGain.load(std::memory_order_relaxed);
    const UInt32 start = UInt32(UInt64(first) & kRingMask);
    const UInt32 firstPart = std::min(frames, kRingFrames - start);
    auto copyIn = [&](UInt32 ringFrame, const float* from, UInt32 count, SInt64 absolute) {
        float* to = streamRingBuffer + size_t(ringFrame) * kChannels;
        if (gain == 1.0f) {
            std::memcpy(to, from, size_t(count) * kBytesPerFrame);
        } else {
            for (size_t i = 0; i < size_t(count) * kChannels; ++i) to[i] = from[i] * gain;
        }
        for (UInt32 i = 0; i < count; ++i) mRingFrameTimes[ringFrame + i] = absolute + SInt64(i);
    };
    copyIn(start, source, firstPart, first);
    if (firstPart < frames) copyIn(0, source + size_t(firstPart) * kChannels, frames - firstPart, first + firstPart);
}

void Device::readInputData(UInt32 frameCount, Float64 sampleTime, float* destination) {
    std::shared_ptr<Device> twin = mPlayThroughSource.lock();
    if (!twin) {
        if (shouldLogIOError(mIOErrors)) TVA_LOG(Error, "no playThroughSource in device %d", int(mObjectID));
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(twin->mRingLock);
    if (twin->mIOClientCount.load() == 0 || twin->streamRingBuffer == nullptr) {
        std::memset(destination, 0, size_t(frameCount) * kBytesPerFrame);
        return;
    }
    const UInt32 frames = std::min(frameCount, kRingFrames);
    if (frames < frameCount)
        std::memset(destination + size_t(frames) * kChannels, 0, size_t(frameCount - frames) * kBytesPerFrame);
    const SInt64 first = roundedFrame(sampleTime);
    const float gain = mGain.load(std::memory_order_relaxed);
    const UInt32 start = UInt32(UInt64(first) & kRingMask);
    const UInt32 firstPart = std::min(frames, kRingFrames - start);
    // A frame is taken only when it was written for exactly this sample time; anything else
    // (never written, or left from an earlier lap) reads as silence.
    auto copyOut = [&](UInt32 ringFrame, float* to, UInt32 count, SInt64 absolute) {
        const float* from = twin->streamRingBuffer + size_t(ringFrame) * kChannels;
        const SInt64* times = twin->mRingFrameTimes + ringFrame;
        for (UInt32 i = 0; i < count; ++i) {
            const bool current = times[i] == absolute + SInt64(i);
            to[2 * i] = current ? from[2 * i] * gain : 0.0f;
            to[2 * i + 1] = current ? from[2 * i + 1] * gain : 0.0f;
        }
    };
    copyOut(start, destination, firstPart, first);
    if (firstPart < frames) copyOut(0, destination + size_t(firstPart) * kChannels, frames - firstPart, first + firstPart);
}

}  // namespace tva
