// A window of a pull socket's stream kept in memory in front of its consumer: the consumer
// asks for at least n frames from its read position (with a deadline), reads them in place,
// may look back within the window and consumes them with FlushData or Seek. Each fetch is one
// read request to the source with the caller's deadline and control agent; the buffer itself
// never waits. Front and back margins lie outside the window (before index 0 and after the
// capacity); the back margin is zero-filled when the stream ends.
//
// Not a socket and not counted: owned by its consumer and used from the consumer's thread.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/data/CFrameArray.h"

class CDataCachingBuffer {
public:
    // A granule below 1 counts as 1. Throws 0x8007000E when the frames cannot be had.
    CDataCachingBuffer(const CCountedPtr<CDataPullSocket>& source, Int64 capacity, Int64 granule, int maxGranules,
                       Int64 backMargin, Int64 frontMargin);
    virtual ~CDataCachingBuffer();
    CDataCachingBuffer(const CDataCachingBuffer&) = delete;
    CDataCachingBuffer& operator=(const CDataCachingBuffer&) = delete;

    virtual Int64 CurrentInBuffer() const { return m_tail - m_head; }
    virtual Int64 GetBufferFrames() const { return m_capacity; }
    // Stream length - read position; 2147483647 while the length is unknown.
    virtual Int64 LeftTillEOF() const;
    // RequestDataWithTimeout without deadline and agent.
    virtual Int64 RequestData(Int64 n, bool grow, bool exact);
    // Makes up to n frames available from the read position; returns how many (n or fewer).
    // A short stream without deadline and agent fixes the length (a contradicted known length
    // throws -39); a failed growth throws its code with the window unchanged.
    virtual Int64 RequestDataWithTimeout(Int64 n, const LXTimeStamp& deadline,
                                         const CCountedPtr<CAbstractControlAgent>& agent, bool grow, bool exact);
    // Consumes n frames; returns the new read position.
    virtual Int64 FlushData(Int64 n);
    // The frame at head + i for i below the cached count (negative i reach into the front
    // margin); otherwise a null address.
    virtual CFramePointer Deref(Int64 i) const;
    virtual char* DerefChars(Int64 i) const;
    virtual unsigned char* DerefUChars(Int64 i) const;
    virtual Int64 GetFrameCount() const { return m_streamLength; }
    // The cached side bands of [position, position + n).
    virtual void ReadSidebandData(CSidebandList& out, Int64 n, Int64 position);
    virtual CSidebandElement LastSidebandElementAtOrBeforePos(Int64 position) const;
    virtual Int64 Tell() const { return m_fetchPosition - (m_tail - m_head); }
    // Moves the read position (clamped to 0 .. a known length); returns the position taken.
    virtual Int64 Seek(Int64 position);
    // Shortens the known stream by n frames (unknown length: throws 0x8C000002).
    virtual void CutFromEOF(Int64 n);
    // Shrinks the capacity to n when 0 < n < capacity; returns the capacity.
    virtual Int64 LimitBuffer(Int64 n);

    const CCountedPtr<CDataPullSocket>& GetSource() const { return m_source; }
    int32_t GetMaxGranules() const { return m_maxGranules; }

private:
    CFramePointer At(Int64 windowIndex) const { return m_frames.GetPointer().Advanced(m_frontMargin + windowIndex); }
    void MoveToStart();
    void CutSidebands();

    CDataTraits m_traits;
    CFrameArray m_frames;
    Int64 m_capacity;
    Int64 m_head = 0;
    Int64 m_tail = 0;
    Int64 m_fetchPosition = 0;
    Int64 m_streamLength;
    Int64 m_growthSeed;
    Int64 m_granule;
    Int64 m_frontMargin;
    Int64 m_backMargin;
    CCountedPtr<CDataPullSocket> m_source;
    CSidebandList m_sidebands;
    int32_t m_maxGranules;
};
