// A push socket of interleaved PCM frames described by sound traits, with the frame-size rule
// of CSoundPullSocket.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPushSocket.h"
#include "sockets/rate/CSoundFilterQuality.h"

#include "sample-formats/types/CSoundTraits.h"

class CSoundPushSocket : public CDataPushSocket, public CSoundTraits {
public:
    explicit CSoundPushSocket(const CSoundTraits& traits);
    ~CSoundPushSocket() override = default;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    bool ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination) override;

    // Base: false.
    virtual bool ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>& destination);
    // A socket accepting audio in source's sample type and rate and delivering it here; the
    // channel count must stay (else throws 0x8C000004). Always a new converter socket.
    virtual CCountedPtr<CSoundPushSocket> MakePushSizeAndRateConverter(const CSoundTraits& source,
                                                                       const CSoundFilterQuality& quality, Int64 n);
    // The same with channel adaptation: a mono destination gets the push mixdown, a mono source
    // the push replicator; any other channel change throws 0x8C000004.
    virtual CCountedPtr<CSoundPushSocket> MakePushTraitsConverter(const CSoundTraits& source,
                                                                  const CSoundFilterQuality& quality, Int64 n);
    void SetSampleType(const CSampleType& sampleType) override;
    void SetChannels(int channels) override;
};
