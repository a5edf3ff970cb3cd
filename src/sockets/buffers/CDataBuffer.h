// A block of frames in memory that is both a pull and a push socket: frames written at stream
// positions are read back with their side bands. Optional margins lie before frame 0 and after
// the last frame; the sockets never touch them. Flag kNoClear leaves new frames uncleared,
// kGrowable lets writes past the end grow the buffer (else they are cut, reporting 0x8C000003).
//
// Threads: not synchronised; one producer and one consumer, one after the other.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"
#include "sockets/data/CFrameArray.h"

class CDataBuffer : public CDataPullSocket, public CDataPushSocket {
public:
    enum : uint32_t { kNoClear = 1, kGrowable = 2 };

    CDataBuffer(const CDataTraits& traits, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                Int64 frontMargin = 0, Int64 backMargin = 0);
    // Copies frames frames from source (cleared instead when its address is null, unless
    // kNoClear); the margins are cleared.
    CDataBuffer(const CFrameConstPointer& source, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                Int64 frontMargin = 0, Int64 backMargin = 0);
    // Reads frames frames (kInt64Unknown: the source's length, which must be known, else
    // 0x8C000004) from source at start; side-band positions count from the buffer's frame 0.
    CDataBuffer(const CCountedPtr<CDataPullSocket>& source, Int64 frames, Int64 start, uint32_t flags);
    // Same traits, margins, flags and frames; no side bands; position 0.
    CDataBuffer(const CDataBuffer& other);
    // Takes the other's frames, traits, margins and flags (not its side bands); frames of
    // another layout throw 0x8C000004.
    CDataBuffer& operator=(const CDataBuffer& other);
    ~CDataBuffer() override;

    // Resizes to frames frames (plus margins), keeping frames, without clearing; 0 or the
    // allocation's failure.
    int32_t Resize(Int64 frames);
    void OverwriteSideband(const CSidebandList& sidebands);
    int64_t rc_GetResourceUsage(int32_t kind, void* context) const override;

    const CDataTraits& GetDataTraits() const { return CDataPullSocket::GetDataTraits(); }
    CFramePointer GetFrames() const { return m_frames.GetPointer().Advanced(m_frontMargin); }
    const CSidebandList& GetSidebands() const { return m_sidebands; }
    Int64 GetPosition() const { return m_position; }
    Int64 GetFrameTotal() const { return m_frames.GetCount() - m_frontMargin - m_backMargin; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return GetFrameTotal(); }
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }

private:
    CFrameArray m_frames;
    Int64 m_position = 0;
    Int64 m_frontMargin;
    Int64 m_backMargin;
    Int64 m_recordedPosition = kInt64Unknown;
    CSidebandList m_sidebands;
    uint32_t m_flags;
};
