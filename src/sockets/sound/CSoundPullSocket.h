// A pull socket of interleaved PCM frames described by sound traits. Its data traits always
// describe raw frames of (bytes per sample x channels); SetSampleType and SetChannels keep them
// so, also when called through the CSoundTraits base.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/rate/CSoundFilterQuality.h"

#include "sample-formats/types/CSoundTraits.h"

class CSoundPumpSocket;
class CSoundPushSocket;

class CSoundPullSocket : public CDataPullSocket, public CSoundTraits {
public:
    explicit CSoundPullSocket(const CSoundTraits& traits);
    ~CSoundPullSocket() override = default;

    // Raw frames of bytes per sample x channels (a type without a size counts 0 bytes).
    static CDataTraits FrameTraitsOf(const CSoundTraits& traits);

    // "Type:<name> Channels:2 SampleRate:48000 " + the data socket's description.
    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // A sound socket (or null) goes to ChangeSoundSource; any other socket is refused.
    bool ChangeDataSource(const CCountedPtr<CDataPullSocket>& source) override;

    // A socket delivering this one's audio in target's sample type and rate; the channel count
    // must stay (else throws 0x8C000004). Always a new converter socket (without converter when
    // the types are equal).
    virtual CCountedPtr<CSoundPullSocket> MakeSizeAndRateConverter(const CSoundTraits& target,
                                                                   const CSoundFilterQuality& quality, Int64 n);
    // The same in the target's traits, channel count included: a mono target gets the mixdown
    // (in int16 for int16 sources, else float), a mono source the replicator, a stereo target
    // channels 0 and 1, any other count channel j modulo the source's count.
    virtual CCountedPtr<CSoundPullSocket> MakeTraitsConverter(const CSoundTraits& target,
                                                              const CSoundFilterQuality& quality, Int64 n);
    // A mono selector of source channel `channel` modulo the channel count (a negative
    // channel is refused with 0x8C000004); count is not used.
    virtual CCountedPtr<CSoundPullSocket> MakeChannelSelector(int channel, int count, Int64 n);
    // A stereo selector of channels 0 and 1; one channel or fewer throws 0x8C000004.
    virtual CCountedPtr<CSoundPullSocket> MakeDualChannelSelector(Int64 n);
    // A new sound pump from this socket into destination (converting to its traits), or null
    // when it cannot be made (the code is dropped).
    virtual CCountedPtr<CSoundPumpSocket> MakePump(const CCountedPtr<CSoundPushSocket>& destination,
                                                   const CSoundFilterQuality& quality, Int64 iterationSize,
                                                   Progress* progress, const char* name);
    // The data form: a destination that is not a sound socket counts as none; the chain's
    // default quality; both flags are ignored.
    CCountedPtr<CDataPumpSocket> MakePump(const CCountedPtr<CDataPushSocket>& destination, Int64 iterationSize,
                                          Progress* progress, bool clearAfterWrite, const char* name,
                                          bool flag) override;
    // Makes a sound pump and runs it on request from startPosition; without a pump the request
    // fails with 0x8C000005. Returns the frames pumped.
    Int64 PumpSoundTo(const CCountedPtr<CSoundPushSocket>& destination, const CSocketRequest& request,
                      Int64 startPosition, const CSoundFilterQuality& quality, Int64 iterationSize,
                      Progress* progress, const char* name);
    // Base: false (no source to change).
    virtual bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source);
    void SetSampleType(const CSampleType& sampleType) override;
    void SetChannels(int channels) override;
};
