/*
 * Works out the output format from the source and the filter ratio before the socket base is
 * built, and gives the change operations defaults that refuse.
 */
#include "sockets/rate/CSampleRateConverterBase.h"

#include "portable-core/runtime/NPLResult.h"

namespace {

// Evaluated as the argument of the socket base's constructor, so a null source throws before
// anything dereferences it.
CSoundTraits ConverterTraits(const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return CSoundTraits(CSampleType(6), source->GetChannels(),
                        CSampleRateConverterBase::ConvertedRate(source->GetSampleRate(), spec));
}

}  // namespace

CSampleRateConverterBase::CSampleRateConverterBase(const CCountedPtr<CSoundPullSocket>& source,
                                                   const CResamplingFilterSpec& spec)
    : CSoundPullSocket(ConverterTraits(source, spec)), m_source(source)
{
}

CSampleRateConverterBase::~CSampleRateConverterBase()
{
    m_source.reset();
}

int32_t CSampleRateConverterBase::ConvertedRate(int32_t sourceRate, const CResamplingFilterSpec& spec)
{
    // 44100 with L / M = 160 / 147 gives 7056000 / 147 = 48000. Multiplying before dividing keeps
    // the fraction that dividing first would lose.
    Int64 rate = Int64(sourceRate) * spec.interpolation;
    if (spec.decimation != 0)
        rate /= spec.decimation;
    return static_cast<int32_t>(rate);
}

bool CSampleRateConverterBase::ChangeFilterSpec(const CResamplingFilterSpec&, bool, Int64)
{
    return false;
}

bool CSampleRateConverterBase::ChangeSampleRate(int, Int64)
{
    return false;
}

Int64 CSampleRateConverterBase::GetInputOffset() const
{
    return kInt64Unknown;
}
