#include "sockets/rate/CSampleRateConverterChunky.h"

#include "sockets/channels/CSoundChunkyInputBuffer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/sound/CSoundConverterInputSocket.h"

#include <algorithm>
#include <climits>

namespace {

constexpr Int64 kConversionChunkFrames = 4096;

Int64 FloorDiv(Int64 a, Int64 b)
{
    const Int64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// L x M and the chunk lengths, refused when they do not fit 32 bits.
int32_t CheckedProduct(const CResamplingFilterSpec& spec)
{
    const int64_t product = int64_t{spec.interpolation} * spec.decimation;
    const int64_t chunk = ((int64_t{spec.tapsPerPhase} + 1) / std::max<int64_t>(product, 1) + 1) * product;
    const int64_t out = int64_t{spec.interpolation} * (chunk / std::max(spec.decimation, 1));
    if (spec.interpolation < 1 || spec.decimation < 1 || spec.tapsPerPhase < 1 || chunk > INT_MAX || out > INT_MAX)
        NPLThrow(kSocketParameterError);
    return static_cast<int32_t>(product);
}

}  // namespace

int CSampleRateConverterChunky::GetChunkFrames(int unit, int x, int y)
{
    return ((x / y + 1) / unit + 1) * unit;
}

int CSampleRateConverterChunky::GetChunkCount(int chunkFrames, Int64 totalFrames, int bufferBytes, int channels)
{
    int n = (bufferBytes / (std::max(channels, 1) * 4)) / std::max(chunkFrames, 1);
    if (n < 4)
        n = 3;
    if (totalFrames >= 0) {
        const Int64 fits = totalFrames / std::max(chunkFrames, 1) + 1;  // T >= (k - 1) x chunk
        n = static_cast<int>(std::min<Int64>(n, fits));
    }
    return std::max(n, 1);
}

CSampleRateConverterChunky::CSampleRateConverterChunky(const CCountedPtr<CSoundPullSocket>& source,
                                                       const CResamplingFilterSpec& spec, int bufferBytes,
                                                       bool initialFill)
    : CSampleRateConverterBase(source, spec), CResamplingFilterSpec(spec),
      m_upsampledTaps(spec.tapsPerPhase * spec.interpolation), m_ratioProduct(CheckedProduct(spec)),
      m_chunkInputFrames(GetChunkFrames(m_ratioProduct, m_upsampledTaps, spec.interpolation)),
      m_chunkOutputFrames(spec.interpolation * (m_chunkInputFrames / spec.decimation)),
      m_partial(GetDataTraits(), 0, false)
{
    CCountedPtr<CSoundPullSocket> floats(
        new CSoundConverterInputSocket(source, CSampleType(6), nullptr, kConversionChunkFrames));
    m_bufferedChunks =
        GetChunkCount(m_chunkInputFrames, source->GetFrameCount(), bufferBytes, source->GetChannels());
    m_chunkInput = new CSoundChunkyInputBuffer(floats, m_bufferedChunks, m_chunkInputFrames, initialFill);
    m_doubleCoefficients = CDoubleFilterConstant::Get(spec);
}

CSampleRateConverterChunky::~CSampleRateConverterChunky()
{
    m_doubleCoefficients.reset();
    m_chunkInput.reset();
    m_source.reset();
}

void CSampleRateConverterChunky::Convert(float* out, int frames, const float* in, int channelCount) const
{
    const int channels = GetChannels();
    const Int64 l = interpolation, m = decimation, taps = tapsPerPhase;
    const double* coefficients = m_doubleCoefficients->coefficients;
    for (Int64 i = 0; i < frames; ++i) {
        const Int64 h = i * m;
        const double* row = coefficients + (h % l) * taps;
        const float* first = in + (h / l - taps) * channels;
        for (int c = 0; c < channelCount; ++c) {
            double sum = 0.0;
            for (Int64 j = 0; j < taps; ++j)
                sum += static_cast<double>(first[j * channels + c]) * row[j];
            out[i * channels + c] = static_cast<float>(sum >= 1.0 ? 1.0 : (sum < -1.0 ? -1.0 : sum));
        }
    }
}

void CSampleRateConverterChunky::ConvertBlock(float* out, int frames, const float* in) const
{
    Convert(out, frames, in, 1);
}

void CSampleRateConverterChunky::ConvertChannels(float* out, int frames, const float* in) const
{
    Convert(out, frames, in, GetChannels());
}

Int64 CSampleRateConverterChunky::DoGetFrameCount() const
{
    const Int64 f = m_chunkInput->GetFrameCount();
    return f > 0 ? f * interpolation / decimation : f;
}

Int64 CSampleRateConverterChunky::DoRead(const CSocketReadRequest& request)
{
    const Int64 p = request.position;
    if (p == kInt64Unknown || p == kInt64Default) {
        request.SetResult(kSocketParameterError, 0, false);
        return request.Emit();
    }
    const Int64 chunkOut = m_chunkOutputFrames;
    const double scale = static_cast<double>(interpolation) / decimation;
    Int64 wanted = request.requested;
    Int64 k = FloorDiv(p, chunkOut);
    Int64 done = 0;
    while (done < wanted) {
        CSidebandList bands;
        const CSocketRequest child(request, wanted, &bands, false, false);
        const CFramePointer chunk = m_chunkInput->DerefChunk(child, static_cast<int>(k));
        if (request.SetResult(child, done, false) < 0 || chunk.address == nullptr)
            break;
        bands.TranslatePositions(Int64{0}, scale);
        const Int64 total = GetFrameCount();
        if (total != kInt64Unknown && total != kInt64Default)
            wanted = std::min(wanted, std::max<Int64>(total - p, 0));
        if (done >= wanted)
            break;
        const Int64 t = k * chunkOut;
        const Int64 stop = p + wanted;
        const auto* in = static_cast<const float*>(chunk.address);
        if (t >= p && stop >= t + chunkOut) {
            ConvertChannels(static_cast<float*>(request.buffer.Advanced(t - p).address), static_cast<int>(chunkOut), in);
            *request.sidebandList << bands;
            done += chunkOut;
        } else if (p < t + chunkOut && t < stop) {
            if (m_partial.GetCount() < chunkOut) {
                const int32_t grown = m_partial.Realloc(chunkOut, false, nullptr, false);
                if (grown < 0) {
                    request.SetResult(grown, done, false);
                    break;
                }
            }
            ConvertChannels(static_cast<float*>(m_partial.GetAddress()), static_cast<int>(chunkOut), in);
            const Int64 lo = std::max(p, t), hi = std::min(stop, t + chunkOut);
            GetFrameOps()->Copy(request.buffer.Advanced(lo - p), m_partial.GetPointer().Advanced(lo - t), hi - lo);
            bands.KeepOnlySegment(lo, hi);
            *request.sidebandList << bands;
            done += hi - lo;
        } else {
            break;
        }
        ++k;
    }
    if (request.result == kSocketResultPending)
        request.result = 0;
    request.done = std::min(done, wanted);
    return request.Emit();
}
