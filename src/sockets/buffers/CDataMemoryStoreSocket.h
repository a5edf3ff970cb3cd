// An in-memory store of any length, in blocks of a fixed number of frames that are added as
// writes (and reads) reach past the end; unwritten frames read as zeros.
//
// Threads: not synchronised; the caller serialises reads and writes.
#pragma once

#include "sockets/buffers/CDataBuffer.h"

#include <vector>

class CDataMemoryStoreSocket : public CDataPullSocket, public CDataPushSocket {
public:
    // A block size below 1 throws 0x8C000004.
    CDataMemoryStoreSocket(const CDataTraits& traits, Int64 blockSize);
    ~CDataMemoryStoreSocket() override;

    // Adds zero-filled blocks until the store holds at least end frames.
    void ExpandTo(Int64 end);
    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    // The frames of whole blocks.
    Int64 DoGetFrameCount() const override { return m_stored; }
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }

private:
    Int64 m_readPosition = 0;
    Int64 m_writePosition = 0;
    Int64 m_blockSize;
    Int64 m_stored = 0;
    std::vector<CCountedPtr<CDataBuffer>> m_blocks;
};
