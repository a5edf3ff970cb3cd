// The exact pull sample-rate converter: every output frame q is computed by the polyphase
// filter centred on input position q x M / L + input offset, from input held in a caching
// buffer with margins of the filter length (silence before the first and after the last
// input frame). Reads must carry a position (CSampleRateConverter supplies one).
//
// Threads: one reading thread at a time; callers serialise reads, changes and destruction.
#pragma once

#include "sockets/rate/CSampleRateConverterBase.h"
#include "sockets/rate/CSampleRateConverterExactBase.h"

#include <memory>

class CDataCachingBuffer;

class CSampleRateConverterExact : public CSampleRateConverterBase, public CSampleRateConverterExactBase {
public:
    // A cache of N + 15 frames or fewer cannot compute a block: throws 0x8C000004.
    CSampleRateConverterExact(const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec,
                              bool doubleCoefficients, Int64 cacheFrames, int maxGranules, Int64 inputOffset);
    ~CSampleRateConverterExact() override;

    // A filter with more taps rebuilds the cache with margins for it.
    bool ChangeFilterSpec(const CResamplingFilterSpec& spec, bool doubleCoefficients, Int64 inputOffset) override;
    bool ChangeSampleRate(int rate, Int64 inputOffset) override;
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;
    Int64 GetInputOffset() const override { return m_inputOffset; }

    const CDataCachingBuffer& GetCache() const { return *m_cache; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    std::unique_ptr<CDataCachingBuffer> MakeCache(const CCountedPtr<CSoundPullSocket>& source, Int64 frames,
                                                  int maxGranules, int32_t taps) const;

    std::unique_ptr<CDataCachingBuffer> m_cache;
    Int64 m_inputOffset;
};
