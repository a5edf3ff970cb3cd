// Base of the pull sample-rate converters: float output at source rate x L / M with the
// source's channel count, and the change operations a converter may support.
//
// Threads: one reading thread at a time; callers serialise reads, changes and destruction.
#pragma once

#include "sample-loops/CResamplingFilterSpec.h"
#include "sockets/sound/CSoundPullSocket.h"

class CSampleRateConverterBase : public CSoundPullSocket {
public:
    // Throws 0x80004003 for a null source.
    CSampleRateConverterBase(const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec);
    ~CSampleRateConverterBase() override;

    // source rate x L / M (64-bit product, truncating; an L or M of 0 leaves the rate).
    static int32_t ConvertedRate(int32_t sourceRate, const CResamplingFilterSpec& spec);

    // Base: false, nothing changes.
    virtual bool ChangeFilterSpec(const CResamplingFilterSpec& spec, bool doubleCoefficients, Int64 inputOffset);
    virtual bool ChangeSampleRate(int rate, Int64 inputOffset);
    // Base: kInt64Unknown.
    virtual Int64 GetInputOffset() const;

    const CCountedPtr<CSoundPullSocket>& GetSource() const { return m_source; }

protected:
    CCountedPtr<CSoundPullSocket> m_source;
};
