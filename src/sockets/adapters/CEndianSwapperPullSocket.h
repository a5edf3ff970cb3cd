// Byte reversal of every frame (the frame size is the width of the swapped word): the pull
// side swaps in the reader's buffer after the read, the push side swaps chunk by chunk into a
// swap buffer of its own, so the writer's frames stay as they were.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/data/CFrameArray.h"

// Reverses the bytes of count frames of frameSize bytes from source to destination (may be
// the same run).
void ReverseFrameBytes(void* destination, const void* source, Int64 count, int32_t frameSize);

class CEndianSwapperPullSocket : public CDataForwardPullSocket {
public:
    // A null target throws 0x80004003.
    explicit CEndianSwapperPullSocket(const CCountedPtr<CDataPullSocket>& target) : CDataForwardPullSocket(target) {}

    // Null is refused (false).
    bool ChangeDataSource(const CCountedPtr<CDataPullSocket>& source) override
    {
        return source && CDataForwardPullSocket::ChangeDataSource(source);
    }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
};

class CEndianSwapperPushSocket : public CDataForwardPushSocket {
public:
    // A null target or a swap buffer of fewer than 1 frame throws 0x80004003.
    CEndianSwapperPushSocket(const CCountedPtr<CDataPushSocket>& target, Int64 swapFrames, Int64 position = 0);

    // Null is refused (false).
    bool ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination) override
    {
        return destination && CDataForwardPushSocket::ChangeDataDestination(destination);
    }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;

private:
    CFrameArray m_swap;
    Int64 m_position;
};
