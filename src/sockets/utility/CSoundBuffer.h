// A data buffer with a sound pull face and a sound push face: both faces carry the same sound
// traits, the frames are those traits' layout, and every read, write, flush and pump on either
// face is the one buffer's.
//
// Threads: see CDataBuffer.
#pragma once

#include "sockets/buffers/CDataBuffer.h"
#include "sockets/sound/CSoundPullSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

class CSoundBuffer : public CDataBuffer, public CSoundPullSocket, public CSoundPushSocket {
public:
    // The data buffer's arguments, its frame layout taken from the traits.
    CSoundBuffer(const CSoundTraits& traits, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                 Int64 frontMargin = 0, Int64 backMargin = 0);
    ~CSoundBuffer() override;

    const CDataTraits& GetDataTraits() const { return CDataBuffer::GetDataTraits(); }
    const CSoundTraits& GetSoundTraits() const { return static_cast<const CSoundPullSocket&>(*this); }

    Int64 Read(const CSocketReadRequest& request) override { return CDataBuffer::Read(request); }
    Int64 GetFrameCount() const override { return CDataBuffer::GetFrameCount(); }
    Int64 PumpDataTo(const CCountedPtr<CDataPushSocket>& destination, const CSocketRequest& request,
                     Int64 startPosition, Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                     const char* name) override;
    Int64 Write(const CSocketWriteRequest& request) override { return CDataBuffer::Write(request); }
    int32_t Flush(bool final) override { return CDataBuffer::Flush(final); }
    int64_t rc_GetResourceUsage(int32_t kind, void* context) const override
    {
        return CDataBuffer::rc_GetResourceUsage(kind, context);
    }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override { return CDataBuffer::DoRead(request); }
    Int64 DoGetFrameCount() const override { return CDataBuffer::DoGetFrameCount(); }
    Int64 DoWrite(const CSocketWriteRequest& request) override { return CDataBuffer::DoWrite(request); }
    int32_t DoFlush(bool final) override { return CDataBuffer::DoFlush(final); }
};
