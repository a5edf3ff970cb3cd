// The sample-rate converter socket the system builds: it picks an implementation from the
// quality record (exact converter with a double or float table and a cache sized from the
// buffer bytes), keeps a running output position for reads without one, and can report a
// tail past the input's end.
//
// Threads: one reading thread at a time; callers serialise reads, changes and destruction.
#pragma once

#include "sockets/rate/CSampleRateConverterBase.h"

class CSampleRateConverter : public CSampleRateConverterBase {
public:
    CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec,
                         const CSoundFilterQuality& quality, Int64 inputOffset);
    // The filter spec from the source's rate, outputRate, the window and quality.quality.
    CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source, int outputRate,
                         const CSoundFilterQuality& quality, CResamplingFilterSpec::WindowFunction window,
                         Int64 inputOffset);
    // Quality record {quality, bufferBytes, mode 5 when chunked else 3, bleedingTail}.
    CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source, int outputRate, double quality,
                         bool bleedingTail, CResamplingFilterSpec::WindowFunction window, int bufferBytes,
                         bool chunked);
    ~CSampleRateConverter() override;

    // (int)(quality x 240) + 7, rounded down to a multiple of 8; at least 8.
    static int ComputeFilterTaps(double quality);
    // (L x N / M + 7) rounded down to a multiple of 8.
    static int ComputeBleedingTail(const CResamplingFilterSpec& spec);
    // The implementation the quality's mode and buffer size ask for.
    static CCountedPtr<CSampleRateConverterBase> MakeImplementation(const CCountedPtr<CSoundPullSocket>& source,
                                                                    const CResamplingFilterSpec& spec,
                                                                    const CSoundFilterQuality& quality,
                                                                    Int64 inputOffset);

    bool ChangeFilterSpec(const CResamplingFilterSpec& spec, bool doubleCoefficients, Int64 inputOffset) override;
    bool ChangeSampleRate(int rate, Int64 inputOffset) override;
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;
    Int64 GetInputOffset() const override;

    const CCountedPtr<CSampleRateConverterBase>& GetImplementation() const { return m_implementation; }
    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSampleRateConverterBase> m_implementation;
    Int64 m_position = 0;
    Int64 m_bleedingTailFrames = 0;
};
