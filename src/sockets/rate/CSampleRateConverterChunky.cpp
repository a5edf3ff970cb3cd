/*
 * Serves reads by finding the input chunks that cover the requested output frames and filtering
 * each straight into the caller's buffer. The constructor fixes the chunk lengths, puts a float
 * converter in front of the source and a chunk buffer behind it, and fetches the double table.
 * Since a chunk starts at phase 0, an output frame depends only on its index inside its chunk,
 * which lets a read start or stop anywhere. Positions and lengths are output frames in requests
 * and input frames in the chunk buffer.
 */
#include "sockets/rate/CSampleRateConverterChunky.h"

#include "sockets/channels/CSoundChunkyInputBuffer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundConverterInputSocket.h"

#include <algorithm>
#include <climits>

namespace {

constexpr Int64 kConversionChunkFrames = 4096;

Int64 FloorDiv(Int64 a, Int64 b)
{
    // C++ division truncates toward zero, so negative positions need the extra step: -1 / 25600 is
    // 0 with a remainder, and becomes chunk -1.
    const Int64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// L x M and the chunk lengths, refused when they do not fit 32 bits.
int32_t CheckedProduct(const CResamplingFilterSpec& spec)
{
    const int64_t product = int64_t{spec.interpolation} * spec.decimation;
    // The same formula as GetChunkFrames, in 64 bits. The max calls keep the divisions defined for
    // a zero ratio, which is refused only afterwards.
    const int64_t chunk = ((int64_t{spec.tapsPerPhase} + 1) / std::max<int64_t>(product, 1) + 1) * product;
    const int64_t out = int64_t{spec.interpolation} * (chunk / std::max(spec.decimation, 1));
    if (spec.interpolation < 1 || spec.decimation < 1 || spec.tapsPerPhase < 1 || chunk > INT_MAX || out > INT_MAX)
        NPLThrow(kSocketParameterError);
    return static_cast<int32_t>(product);
}

}  // namespace

int CSampleRateConverterChunky::GetChunkFrames(int unit, int x, int y)
{
    // The constructor passes x = N x L and y = L, so x / y is N and the result is a multiple of
    // unit above N + 1. With L = 160, M = 147 and N = 120, unit is 23520 and one unit is enough:
    // 23520 input frames make 25600 output frames.
    return ((x / y + 1) / unit + 1) * unit;
}

int CSampleRateConverterChunky::GetChunkCount(int chunkFrames, Int64 totalFrames, int bufferBytes, int channels)
{
    int n = (bufferBytes / (std::max(channels, 1) * 4)) / std::max(chunkFrames, 1);
    if (n < 4)
        n = 3;
    if (totalFrames >= 0) {
        // With chunks of 23520 frames, a source of 30000 gives 30000 / 23520 + 1 = 2, so a third
        // chunk is not reserved. A negative total skips this cap.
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
      m_chunkOutputFrames(spec.interpolation * (m_chunkInputFrames / spec.decimation))
{
    // The filter loops read the chunks as float, so the conversion has to sit in front of the
    // chunk buffer.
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

void CSampleRateConverterChunky::Convert(float* out, Int64 from, Int64 to, const float* in, int channelCount) const
{
    const int channels = GetChannels();
    const Int64 l = interpolation, m = decimation, taps = tapsPerPhase;
    const double* coefficients = m_doubleCoefficients->coefficients;
    // Shifts the base so that the loop can index by the frame's place in the chunk while frame
    // from still lands at the caller's out.
    out -= from * channels;
    for (Int64 i = from; i < to; ++i) {
        // h counts steps of 1 / L input frame: h % L picks the phase row and h / L the input
        // frame. For i = 3 at 160 / 147, h is 441, so row 121 is applied to the N frames ending at
        // input frame 1. At i = 0 the window lies wholly before in, so N frames must be readable
        // there.
        const Int64 h = i * m;
        const double* row = coefficients + (h % l) * taps;
        const float* first = in + (h / l - taps) * channels;
        // The fixed stride of 2 is right because callers pass either the full channel count or 1.
        if (channelCount == 2) {
            double left = 0.0, right = 0.0;
            for (Int64 j = 0; j < taps; ++j) {
                left += static_cast<double>(first[j * 2]) * row[j];
                right += static_cast<double>(first[j * 2 + 1]) * row[j];
            }
            out[i * 2] = static_cast<float>(left >= 1.0 ? 1.0 : (left < -1.0 ? -1.0 : left));
            out[i * 2 + 1] = static_cast<float>(right >= 1.0 ? 1.0 : (right < -1.0 ? -1.0 : right));
            continue;
        }
        // Up to 8 channels per pass over the taps, so each frame's taps are read once.
        for (int c0 = 0; c0 < channelCount; c0 += 8) {
            const int lanes = std::min(8, channelCount - c0);
            double sums[8] = {};
            for (Int64 j = 0; j < taps; ++j) {
                const float* frame = first + j * channels + c0;
                const double coefficient = row[j];
                for (int c = 0; c < lanes; ++c)
                    sums[c] += static_cast<double>(frame[c]) * coefficient;
            }
            // Clipping is done on the double sum, before narrowing. ConvertBlock passes one
            // channel, so the other channels of each output frame stay untouched.
            for (int c = 0; c < lanes; ++c) {
                const double sum = sums[c];
                out[i * channels + c0 + c] = static_cast<float>(sum >= 1.0 ? 1.0 : (sum < -1.0 ? -1.0 : sum));
            }
        }
    }
}

void CSampleRateConverterChunky::ConvertBlock(float* out, int frames, const float* in) const
{
    Convert(out, 0, frames, in, 1);
}

void CSampleRateConverterChunky::ConvertChannels(float* out, int frames, const float* in) const
{
    Convert(out, 0, frames, in, GetChannels());
}

Int64 CSampleRateConverterChunky::DoGetFrameCount() const
{
    const Int64 f = m_chunkInput->GetFrameCount();
    // Zero and the negative markers pass through unscaled.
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
    // Example with 25600 output frames a chunk, p = 30000 and 30000 frames asked: k starts at 1,
    // that chunk supplies 30000 to 51199 (21200 frames), and chunk 2 supplies the last 8800.
    Int64 k = FloorDiv(p, chunkOut);
    Int64 done = 0;
    while (done < wanted) {
        CSidebandList bands;
        const CSocketRequest child(request, wanted, &bands, false, false);
        const CFramePointer chunk = m_chunkInput->DerefChunk(child, static_cast<int>(k));
        if (request.SetResult(child, done, false) < 0 || chunk.address == nullptr)
            break;
        bands.TranslatePositions(Int64{0}, scale);
        // Asked again on every pass, so a length that becomes known during the read still trims
        // it. A start past the end leaves wanted at 0.
        const Int64 total = GetFrameCount();
        if (total != kInt64Unknown && total != kInt64Default)
            wanted = std::min(wanted, std::max<Int64>(total - p, 0));
        if (done >= wanted)
            break;
        const Int64 t = k * chunkOut;
        const Int64 stop = p + wanted;
        const auto* in = static_cast<const float*>(chunk.address);
        // A chunk wholly inside the request needs no trimming, neither of its frames nor of its
        // sideband data.
        if (t >= p && stop >= t + chunkOut) {
            ConvertChannels(static_cast<float*>(request.buffer.Advanced(t - p).address), static_cast<int>(chunkOut), in);
            *request.sidebandList << bands;
            done += chunkOut;
        } else if (p < t + chunkOut && t < stop) {
            // A chunk cut by the request's ends: every output frame depends only on its own
            // index in the chunk, so just the frames asked for are converted, in place.
            const Int64 lo = std::max(p, t), hi = std::min(stop, t + chunkOut);
            Convert(static_cast<float*>(request.buffer.Advanced(lo - p).address), lo - t, hi - t, in, GetChannels());
            bands.KeepOnlySegment(lo, hi);
            *request.sidebandList << bands;
            done += hi - lo;
        } else {
            break;
        }
        ++k;
    }
    // A request for zero frames skips the loop, so its result may still be pending here.
    if (request.result == kSocketResultPending)
        request.result = 0;
    request.done = std::min(done, wanted);
    return request.Emit();
}
