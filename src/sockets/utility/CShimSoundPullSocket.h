// Presents a data or sound pull socket under given sound traits, optionally with a fixed frame
// count; reads go to the source unchanged.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CShimSoundPullSocket : public CSoundPullSocket {
public:
    // frameCount -1: the source's. Traits with type, channels and rate all 0 are the source's.
    // A null source throws 0x80004003; a source whose frames do not fit the traits 0x8C000004.
    CShimSoundPullSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 frameCount, const CSoundTraits& traits);
    CShimSoundPullSocket(const CSoundTraits& traits, const CCountedPtr<CDataPullSocket>& source, Int64 frameCount);
    ~CShimSoundPullSocket() override;

    // Any source, null included, without a check; true.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CDataPullSocket> m_source;
    Int64 m_frameCount;
};
