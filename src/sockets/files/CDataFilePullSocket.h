// Raw frames read through a counted POSIX descriptor; a missing, stolen or closed descriptor
// fails every read with 0x8C000004.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/files/CPOSIXFileDescriptor.h"

class CDataFilePullSocket : public CDataPullSocket {
public:
    CDataFilePullSocket(const CCountedPtr<CPOSIXFileDescriptor>& descriptor, int frameSize)
        : CDataPullSocket(CDataTraits::Raw(frameSize)), m_readDescriptor(descriptor) {}

    // "[FilePull FD:3]".
    void GetDescription(CRelayBuffer& buffer) const override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    // The descriptor's length in frames; 0 without a valid descriptor, unknown when it cannot seek.
    Int64 DoGetFrameCount() const override;

    CCountedPtr<CPOSIXFileDescriptor> m_readDescriptor;
};
