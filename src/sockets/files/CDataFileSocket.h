// A descriptor socket with a read face and a write face, each on its own descriptor pointer
// (they may share one descriptor, and then its file offset).
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/files/CDataFilePullSocket.h"
#include "sockets/files/CDataFilePushSocket.h"

class CDataFileSocket : public CDataFilePullSocket, public CDataFilePushSocket {
public:
    CDataFileSocket(const CCountedPtr<CPOSIXFileDescriptor>& readDescriptor,
                    const CCountedPtr<CPOSIXFileDescriptor>& writeDescriptor, int frameSize)
        : CDataFilePullSocket(readDescriptor, frameSize), CDataFilePushSocket(writeDescriptor, frameSize) {}

    // "[FileFD:3]", or "[FilePull:[FD:3] Push:[FD:4]]" for two descriptors.
    void GetDescription(CRelayBuffer& buffer) const override;
};
