// Turns written fragments of any length into blocks of exactly its block size (the buffer's
// frame count): a block lies in the fragment itself when nothing is gathered, else it is
// gathered in the buffer's block area.
//
// Threads: one thread at a time.
#pragma once

#include "sockets/buffers/CDataBuffer.h"

class CPushBufferizer : public CDataBuffer {
public:
    // Blocks of blockFrames frames of traits; the margins lie around the block area.
    CPushBufferizer(const CDataTraits& traits, Int64 blockFrames, Int64 frontMargin = 0, Int64 backMargin = 0);
    ~CPushBufferizer() override;

    // The next fragment; it must stay valid until ExtractBuffer has taken all of it. Frames of
    // an earlier fragment that were not taken yet are dropped.
    void SetPendingFragment(const CFramePointer& fragment, Int64 count);
    Int64 GetPendingCount() const { return m_pendingCount; }
    Int64 GetAccumulated() const { return m_accumulated; }
    Int64 GetBlockSize() const { return GetFrameTotal(); }

    // The next full block, or an empty pointer (no address) when there is none; with pad a
    // short block is completed with silence instead. Valid until the next extraction or fragment.
    CFramePointer ExtractBuffer(bool pad);

private:
    Int64 m_accumulated = 0;
    CFramePointer m_pending;
    Int64 m_pendingCount = 0;
};
