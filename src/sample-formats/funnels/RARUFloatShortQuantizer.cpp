/*
 * FunnelBuffer checks the count, then picks one of four QuantizeRun loops by byte order and
 * filter; each sample is loaded, filtered if asked, quantized, swapped if asked and stored.
 */
#include "sample-formats/funnels/RARUFloatShortQuantizer.h"

#include "portable-core/runtime/NPLResult.h"

#include <cstring>

namespace {

inline int16_t Quantize(double n)
{
    if (n <= -1.0)
        return -32768;
    if (n > 1.0)
        return 32767;
    // NaN fails both comparisons above and must stop here, since converting it to an integer is
    // undefined.
    if (n != n)
        return 0;
    // Truncates toward zero: 0.5 gives 16383 and -0.5 gives -16383.
    return static_cast<int16_t>(static_cast<int32_t>(n * 32767.0));
}

// The filter test is made once per call, through the template argument.
template <bool Swap, bool Filtered>
void QuantizeRun(uint8_t* dst, const uint8_t* src, int count, CSampleFunnelFilter* filter)
{
    for (int i = 0; i < count; ++i) {
        float x;
        // Sample i is read from byte 4i before bytes 2i and 2i + 1 are written, so converting in
        // place never overwrites unread input.
        std::memcpy(&x, src + size_t(i) * 4, 4);
        double n = x;
        if constexpr (Filtered)
            n = filter->Apply(n);
        uint16_t bits = static_cast<uint16_t>(Quantize(n));
        if constexpr (Swap)
            bits = __builtin_bswap16(bits);
        std::memcpy(dst + size_t(i) * 2, &bits, 2);
    }
}

}  // namespace

RARUFloatShortQuantizer::RARUFloatShortQuantizer(const CSampleType& input, const CSampleType& output, int channels,
                                                 bool byteSwap, const CCountedPtr<CSampleFunnelFilter>& filter)
    : CSampleFunnel(input, output, filter), mChannels(channels > 0 ? channels : 1), mByteSwap(byteSwap)
{
}

void RARUFloatShortQuantizer::FunnelBuffer(void* out, const void* in, int count)
{
    // Runs before the early return, so with 2 channels a count of 3 throws even for null buffers.
    if (count % mChannels != 0)
        NPLThrow(-50);
    if (count <= 0 || out == nullptr || in == nullptr)
        return;
    auto* dst = static_cast<uint8_t*>(out);
    const auto* src = static_cast<const uint8_t*>(in);
    CSampleFunnelFilter* filter = GetFilter();
    if (mByteSwap)
        filter ? QuantizeRun<true, true>(dst, src, count, filter) : QuantizeRun<true, false>(dst, src, count, filter);
    else
        filter ? QuantizeRun<false, true>(dst, src, count, filter) : QuantizeRun<false, false>(dst, src, count, filter);
}
