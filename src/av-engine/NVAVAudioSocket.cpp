/*
 * Serves reads of a sound chain by locking the weakly held filter, pulling one buffer from its
 * input pin and copying the bytes out while the buffer is read-locked. A read that gets as far as
 * the pull finishes with result 0 even when it could deliver only silence, so the chain keeps
 * running through gaps. The stream position carries over from read to read, which is why reads
 * must not overlap.
 */
#include "av-engine/NVAVAudioSocket.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVSlowLog.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "sockets/core/CSocketRequest.h"
#include "sockets/core/SocketResults.h"
#include "sockets/tags/CBitstreamTagPTS.h"

#include <cstring>

NPL_DBG_MODULE("NVAVAudioConverter");

NVAVAudioSocket::NVAVAudioSocket(const CSoundTraits& traits, std::weak_ptr<NVAVFilter> filter)
    : CSoundPullSocket(traits), m_filter(std::move(filter)),
      m_slowLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false))
{
    // An expired filter leaves the owner name empty.
    if (auto owner = m_filter.lock())
        m_ownerName = owner->GetOwnerName();
}

// Defaulted here because destroying m_slowLog needs the complete NVAVSlowLog type, which the
// header only declares.
NVAVAudioSocket::~NVAVAudioSocket() = default;

Int64 NVAVAudioSocket::DoRead(const CSocketReadRequest& request)
{
    const Int64 frameSize = GetFrameSize();
    if (frameSize <= 0) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    // An empty request succeeds with 0 frames and leaves the position alone.
    if (request.requested <= 0) {
        request.SetResult(0, 0, false);
        return request.Emit();
    }
    // The strong reference keeps the filter alive until this read returns.
    std::shared_ptr<NVAVFilter> filter = m_filter.lock();
    if (filter == nullptr) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    // A request without a position continues where the last read ended.
    if (request.position != kInt64Unknown)
        m_position = request.position;

    std::shared_ptr<NVAVUnitInputPin> pin = filter->GetInputPin(0);
    uint8_t* destination = static_cast<uint8_t*>(request.buffer.GetRawAddress());
    const int32_t frames = static_cast<int32_t>(request.requested);
    const long long wanted = static_cast<long long>(frames) * frameSize;

    std::shared_ptr<NVAVAudioBuffer> pulled;
    NVAVResult pull = pin != nullptr ? pin->PullAudioBuffer(NVAVTimestamp(0), &pulled, static_cast<long long>(frames))
                                     : NVAVResult(NVAVResult::ErrNullPointer);
    Int64 reported = frames;
    if (pull.Succeeded() && pulled != nullptr) {
        std::shared_ptr<NVAVBufferRAM> memory;
        NVAVMediaBufferReadLock lock(pulled, &memory);
        if (lock.IsLocked()) {
            // With 4-byte frames, 480 requested frames want 1920 bytes. A 1600-byte allocation
            // clamps that to 1600: 400 frames are reported and the last 320 bytes are zeroed.
            memory->SetUsedSize(wanted);  // clamped to the allocated size
            const long long used = memory->GetUsedSize();
            if (destination != nullptr) {
                std::memcpy(destination, memory->GetData(), static_cast<size_t>(used));
                if (used < wanted)
                    std::memset(destination + used, 0, static_cast<size_t>(wanted - used));
            }
            const int32_t copied = static_cast<int32_t>(used / frameSize);
            // Tagged before m_position advances, so the time stamp belongs to the first frame of
            // this read.
            request.sidebandList->Insert(CSidebandElement(
                new CBitstreamTagPTS(pulled->timestamp.Microseconds(), 0, 0, -1, -1, 90000, nullptr), m_position));
            // Less than one whole frame counts as the full request, so the position still moves
            // on.
            reported = copied != 0 ? copied : frames;
        } else if (destination != nullptr) {
            // Nothing readable: deliver silence rather than stale bytes.
            std::memset(destination, 0, static_cast<size_t>(wanted));
        }
    } else {
        request.sidebandList->Insert(
            CSidebandElement(new CBitstreamTagPTS(-1, 0, 0, -1, -1, 90000, nullptr), m_position));
        m_slowLog->Log("virtual CDataTraits::FrameCount NVAVAudioSocket::DoRead(const CSocketReadRequest &)",
                       "PullAudioBuffer failed <%s>", m_ownerName.c_str());
        if (destination != nullptr)
            std::memset(destination, 0, static_cast<size_t>(wanted));
        m_starved = true;
    }
    m_position += reported;
    request.SetResult(0, reported, false);
    return request.Emit();
}
