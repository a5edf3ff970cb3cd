/*
 * Forwards the work of a converter socket to one of two implementations, chosen at construction.
 * The constructors that take an output rate first turn it into a filter spec, then delegate to the
 * one that takes a spec. Reads pass through a running position, because both implementations
 * refuse a read without one. A change goes to the implementation first, and this socket updates
 * its own rate or source only after that succeeds.
 */
#include "sockets/rate/CSampleRateConverter.h"

#include "portable-core/runtime/NPLResult.h"

#include "sockets/rate/CSampleRateConverterChunky.h"
#include "sockets/rate/CSampleRateConverterExact.h"
#include "sockets/rate/ResampleBlock.h"

#include <algorithm>

namespace {

// Runs while the delegating constructors evaluate their arguments, before the base constructor can
// reject a null source, so it needs its own check.
CResamplingFilterSpec SpecFor(const CCountedPtr<CSoundPullSocket>& source, int outputRate, double quality,
                              CResamplingFilterSpec::WindowFunction window)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return CResamplingFilterSpec::FromRates(source->GetSampleRate(), outputRate,
                                            CSampleRateConverter::ComputeFilterTaps(quality), window);
}

}  // namespace

int CSampleRateConverter::ComputeFilterTaps(double quality)
{
    // Adding 7 and masking rounds up to a multiple of 8: quality 0.5 gives 127, masked to 120, and
    // 0.51 gives 129, masked to 128. Quality 0 masks to 0 and is raised to 8 below.
    const int taps = (static_cast<int>(quality * 240.0) + 7) & ~7;
    return taps < 9 ? 8 : taps;
}

int CSampleRateConverter::ComputeBleedingTail(const CResamplingFilterSpec& spec)
{
    int32_t tail = spec.interpolation * spec.tapsPerPhase;
    // With L = 160, M = 147 and N = 120 this is 19200 / 147 = 130, which the return rounds up to
    // 136.
    if (spec.decimation != 0)
        tail /= spec.decimation;
    return (tail + 7) & ~7;
}

CCountedPtr<CSampleRateConverterBase> CSampleRateConverter::MakeImplementation(
    const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec, const CSoundFilterQuality& quality,
    Int64 inputOffset)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    const int32_t frameSize = source->GetFrameSize();
    const Int64 frames = frameSize > 0 ? quality.bufferBytes / frameSize : 0;
    // At 8 bytes a frame, 65536 buffer bytes give 8192 frames, while 4096 bytes give 512, raised
    // to 1024. The exact converter throws unless its cache exceeds N + 15 frames, so this floor
    // covers filters of up to 1008 taps.
    Int64 cacheFrames = std::max<Int64>(frames, 1024);
    bool useDouble;
    switch (quality.mode) {
    case 1:
        useDouble = true;
        break;
    case 5:
        if (inputOffset == kInt64Unknown)
            return CCountedPtr<CSampleRateConverterBase>(
                new CSampleRateConverterChunky(source, spec, quality.bufferBytes, false));
        useDouble = false;  // a chunked converter cannot place an input offset: the exact one
        break;
    case 2:
        useDouble = false;
        break;
    case 4:
        useDouble = false;
        if (frames > 16384)
            cacheFrames = 16384;
        break;
    default:
        // Mode 3, which the constructor with the chunked flag passes, lands here too.
        useDouble = ResampleHasAVX2();
        break;
    }
    return CCountedPtr<CSampleRateConverterBase>(
        new CSampleRateConverterExact(source, spec, useDouble, cacheFrames, 0, inputOffset));
}

CSampleRateConverter::CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source,
                                           const CResamplingFilterSpec& spec, const CSoundFilterQuality& quality,
                                           Int64 inputOffset)
    : CSampleRateConverterBase(source, spec),
      m_implementation(MakeImplementation(source, spec, quality, inputOffset)),
      m_bleedingTailFrames(quality.bleedingTail ? ComputeBleedingTail(spec) : 0)
{
}

CSampleRateConverter::CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source, int outputRate,
                                           const CSoundFilterQuality& quality,
                                           CResamplingFilterSpec::WindowFunction window, Int64 inputOffset)
    : CSampleRateConverter(source, SpecFor(source, outputRate, quality.quality, window), quality, inputOffset)
{
}

CSampleRateConverter::CSampleRateConverter(const CCountedPtr<CSoundPullSocket>& source, int outputRate, double quality,
                                           bool bleedingTail, CResamplingFilterSpec::WindowFunction window,
                                           int bufferBytes, bool chunked)
    : CSampleRateConverter(source, SpecFor(source, outputRate, quality, window),
                           CSoundFilterQuality{quality, bufferBytes, chunked ? 5 : 3, bleedingTail}, kInt64Unknown)
{
}

CSampleRateConverter::~CSampleRateConverter()
{
    m_implementation.reset();
}

Int64 CSampleRateConverter::DoRead(const CSocketReadRequest& request)
{
    // The position is written into the request itself, so the implementation sees a real one. An
    // explicit position also moves the running one, even if the read then fails.
    if (request.position == kInt64Unknown)
        request.position = m_position;
    else
        m_position = request.position;
    const Int64 done = m_implementation->Read(request);
    // A failed or empty read leaves the position alone, so the next read without one asks for the
    // same frames again.
    if (done > 0)
        m_position += done;
    return done;
}

Int64 CSampleRateConverter::DoGetFrameCount() const
{
    const Int64 frames = m_implementation->GetFrameCount();
    // An unknown length must stay unknown; adding the tail would turn the marker into a bogus
    // count.
    if (frames != kInt64Unknown && m_bleedingTailFrames > 0)
        return frames + m_bleedingTailFrames;
    return frames;
}

bool CSampleRateConverter::ChangeFilterSpec(const CResamplingFilterSpec& spec, bool doubleCoefficients,
                                            Int64 inputOffset)
{
    if (!m_implementation->ChangeFilterSpec(spec, doubleCoefficients, inputOffset))
        return false;
    // This socket holds its own sound traits, so the new rate has to be copied over or callers
    // would still see the old one.
    SetSampleRate(m_implementation->GetSampleRate());
    return true;
}

bool CSampleRateConverter::ChangeSampleRate(int rate, Int64 inputOffset)
{
    if (!m_implementation->ChangeSampleRate(rate, inputOffset))
        return false;
    SetSampleRate(rate);
    return true;
}

bool CSampleRateConverter::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!m_implementation->ChangeSoundSource(source))
        return false;
    // Replaced only once the implementation has accepted, so both keep the same source after a
    // refusal.
    m_source = source;
    return true;
}

Int64 CSampleRateConverter::GetInputOffset() const
{
    return m_implementation->GetInputOffset();
}
