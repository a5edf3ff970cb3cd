// A destination that accepts and discards everything.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPushSocket.h"

class CDataTossSocket : public CDataPushSocket {
public:
    explicit CDataTossSocket(const CDataTraits& traits) : CDataPushSocket(traits) {}

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }
};
