// The chunked sample-rate converter: converts whole chunks of input whose length is a multiple
// of L x M, so every chunk maps onto a whole number of output frames and starts again at filter
// phase 0. It converts its source to float first, uses double coefficients, filters causally
// from the N input frames before each output position (so its output lags the exact
// converter's by N / 2 + 1 input frames) and clips to [-1, 1]. Source and ratio are fixed for
// life: the change operations return false.
//
// Threads: one reading thread at a time.
#pragma once

#include "sockets/rate/CSampleRateConverterBase.h"
#include "sockets/rate/TSpeccedConstant.h"

class CSoundChunkyInputBuffer;

class CSampleRateConverterChunky : public CSampleRateConverterBase, public CResamplingFilterSpec {
public:
    // Throws 0x80004003 for a null source, 0x8C000004 when a chunk would exceed 2^31 frames,
    // and what the chunk buffer or the coefficient table throws.
    CSampleRateConverterChunky(const CCountedPtr<CSoundPullSocket>& source, const CResamplingFilterSpec& spec,
                               int bufferBytes, bool initialFill);
    ~CSampleRateConverterChunky() override;

    // ((x / y + 1) / unit + 1) x unit.
    static int GetChunkFrames(int unit, int x, int y);
    // Chunks the buffer holds: (bufferBytes / (channels x 4)) / chunkFrames, 3 when below 4,
    // then no more than a source of totalFrames (when known) can fill; at least 1.
    static int GetChunkCount(int chunkFrames, Int64 totalFrames, int bufferBytes, int channels);

    // frames output frames of the chunk starting at in: the first channel only / every channel,
    // at the channel stride.
    void ConvertBlock(float* out, int frames, const float* in) const;
    void ConvertChannels(float* out, int frames, const float* in) const;

    int32_t GetChunkInputFrames() const { return m_chunkInputFrames; }
    int32_t GetChunkOutputFrames() const { return m_chunkOutputFrames; }
    int GetBufferedChunks() const { return m_bufferedChunks; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    // Output frames from .. to - 1 of the chunk at in, the first of them written at out.
    void Convert(float* out, Int64 from, Int64 to, const float* in, int channelCount) const;

    int32_t m_upsampledTaps;
    int32_t m_ratioProduct;
    int32_t m_chunkInputFrames;
    int32_t m_chunkOutputFrames;
    int m_bufferedChunks = 0;
    CCountedPtr<CSoundChunkyInputBuffer> m_chunkInput;
    CCountedPtr<CDoubleFilterConstant> m_doubleCoefficients;
};
