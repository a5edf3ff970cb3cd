// Sound sources played one after the other as one stream of the join's sound traits: every
// added source is converted to them.
//
// Threads: see CSerialJoinDataPullSocket.
#pragma once

#include "sockets/adapters/CSerialJoinDataPullSocket.h"
#include "sockets/sound/CSoundPullSocket.h"

class CSerialJoinSoundPullSocket : public CSoundPullSocket, public CSerialJoinDataPullSocket {
public:
    explicit CSerialJoinSoundPullSocket(const CSoundTraits& traits);
    ~CSerialJoinSoundPullSocket() override;

    // Converts source to the join's traits (default chain quality, chunks of 4096) and inserts
    // it at index (out of range: appended). Throws as AddDataSource does, or the converter's code.
    virtual void AddSoundSource(const CCountedPtr<CSoundPullSocket>& source, int index);

    const CDataTraits& GetDataTraits() const { return CSoundPullSocket::GetDataTraits(); }
    Int64 Read(const CSocketReadRequest& request) override { return CSerialJoinDataPullSocket::Read(request); }
    Int64 GetFrameCount() const override { return CSerialJoinDataPullSocket::GetFrameCount(); }
    Int64 PumpDataTo(const CCountedPtr<CDataPushSocket>& destination, const CSocketRequest& request,
                     Int64 startPosition, Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                     const char* name) override;
};
