// A fork of sound destinations, each written in its own sample type: AddSoundDest puts a
// sample-type converter in front of every destination. Writing and flushing are the data
// fork's on both faces.
//
// Threads: see CDataForkSocket.
#pragma once

#include "sockets/adapters/CDataForkSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

class CSoundForkSocket : public CSoundPushSocket, public CDataForkSocket {
public:
    explicit CSoundForkSocket(const CSoundTraits& traits);
    ~CSoundForkSocket() override;

    void GetDescription(CRelayBuffer& buffer) const override { CDataForkSocket::GetDescription(buffer); }
    Int64 Write(const CSocketWriteRequest& request) override { return CDataForkSocket::Write(request); }
    int32_t Flush(bool final) override { return CDataForkSocket::Flush(final); }

    // The destination added at index, or a null pointer (out of range, or a data destination).
    virtual const CCountedPtr<CSoundPushSocket>& GetSoundDest(int index) const;
    // Adds destination behind a converter from the fork's sample type (chunks of 4096 frames).
    // Null throws 0x80004003; another channel count or rate 0x8C000004.
    virtual void AddSoundDest(const CCountedPtr<CSoundPushSocket>& destination);

    CDataPushSocket& DataFace() { return static_cast<CDataForkSocket&>(*this); }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override { return CDataForkSocket::DoWrite(request); }
    int32_t DoFlush(bool final) override { return CDataForkSocket::DoFlush(final); }

private:
    CCountedPtr<CSoundPushSocket> m_emptySoundDestination;
};
