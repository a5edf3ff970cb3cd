// Raw frames written through a counted POSIX descriptor; a missing, stolen or closed
// descriptor fails every write with 0x8C000004.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPushSocket.h"
#include "sockets/files/CPOSIXFileDescriptor.h"

class CDataFilePushSocket : public CDataPushSocket {
public:
    CDataFilePushSocket(const CCountedPtr<CPOSIXFileDescriptor>& descriptor, int frameSize)
        : CDataPushSocket(CDataTraits::Raw(frameSize)), m_writeDescriptor(descriptor) {}
    ~CDataFilePushSocket() override;

    // "[FilePush FD:3]".
    void GetDescription(CRelayBuffer& buffer) const override;

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }

    CCountedPtr<CPOSIXFileDescriptor> m_writeDescriptor;
};
