// The audio kind of media buffer: its format is a private NVAVAudioFormat, its memory comes from
// the engine's RAM pool, and it copies itself into the other sample type (16-bit integer or
// 32-bit float) through its NVAVAudioBufferHelper.
//
// Threads: see NVAVMediaBuffer. Copies of one buffer are serialised by its own recursive mutex;
// GetAudioBuffer with a shared name, and a copy in the same sample type, allocate only recycled
// memory once a stream of buffers is steady; a copy into another sample type makes a new
// converter.
#pragma once

#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVMediaBuffer.h"

#include <memory>
#include <mutex>

class NVAVAudioBufferHelper;

class NVAVAudioBuffer : public NVAVMediaBuffer {
public:
    // A buffer without memory; GetAudioBuffer makes buffers with memory.
    NVAVAudioBuffer(std::string name, const NVAVAudioFormat& format);
    NVAVAudioBuffer(NVAVBufferName name, const NVAVAudioFormat& format);
    ~NVAVAudioBuffer() override;

    // A buffer of size bytes rounded up to whole frames, with dataSize bytes of data copied in
    // when given (they become the used size). Empty when the format has no frames, the rounded
    // size does not fit 32 bits, or no memory could be attached.
    static std::shared_ptr<NVAVAudioBuffer> GetAudioBuffer(const std::string& name, long long size,
                                                           const NVAVAudioFormat& format, const void* data,
                                                           long long dataSize);
    // The same with a shared name (producers of a steady stream make theirs once).
    static std::shared_ptr<NVAVAudioBuffer> GetAudioBuffer(const NVAVBufferName& name, long long size,
                                                           const NVAVAudioFormat& format, const void* data,
                                                           long long dataSize);

    NVAVMediaType GetMediaType() const override { return NVAVMediaTypeAudio; }
    NVAVResult GetMediaFormatCopy(std::shared_ptr<NVAVMediaFormat>* output) const override;

    // The buffer's own format object; empty when it is not an audio format.
    virtual std::shared_ptr<NVAVAudioFormat> GetAudioFormat() const;
    // Samples of all channels in the used bytes.
    virtual long long GetNumSamples() const;
    virtual NVAVResult CopyToInt16(std::shared_ptr<NVAVAudioBuffer>* output);
    virtual NVAVResult CopyToFloat(std::shared_ptr<NVAVAudioBuffer>* output);

    // A new buffer with the same content in the target sample type, timestamp and duration.
    NVAVResult CopyBuffer(std::shared_ptr<NVAVAudioBuffer>* output, NVAVAudioSampleType target);

private:
    std::shared_ptr<NVAVAudioBufferHelper> m_helper;
    std::recursive_mutex m_copyMutex;
};
