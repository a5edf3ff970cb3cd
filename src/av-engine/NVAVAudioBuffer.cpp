/*
 * Makes audio buffers on recycled memory, reports on their format and copies them into the other
 * sample type. The static GetAudioBuffer functions round the size up to whole frames before they
 * attach RAM, so code that divides by the frame size finds no cut frame in the allocation. Copies
 * go through a helper that is made on the first request, kept with the buffer and used under
 * m_copyMutex.
 */
#include "av-engine/NVAVAudioBuffer.h"

#include "av-engine/NVAVAudioBufferHelper.h"
#include "av-engine/NVAVRecycledMemory.h"

NVAVAudioBuffer::NVAVAudioBuffer(std::string name, const NVAVAudioFormat& format)
    : NVAVMediaBuffer(std::move(name))
{
    // The buffer holds its own copy of the format, so later changes to the caller's object do not
    // reach it.
    m_format = NVAVMakeRecycledShared<NVAVAudioFormat>(format);
}

NVAVAudioBuffer::NVAVAudioBuffer(NVAVBufferName name, const NVAVAudioFormat& format)
    : NVAVMediaBuffer(std::move(name))
{
    m_format = NVAVMakeRecycledShared<NVAVAudioFormat>(format);
}

NVAVAudioBuffer::~NVAVAudioBuffer() = default;

std::shared_ptr<NVAVAudioBuffer> NVAVAudioBuffer::GetAudioBuffer(const std::string& name, long long size,
                                                                 const NVAVAudioFormat& format, const void* data,
                                                                 long long dataSize)
{
    return GetAudioBuffer(NVAVMakeBufferName(name), size, format, data, dataSize);
}

std::shared_ptr<NVAVAudioBuffer> NVAVAudioBuffer::GetAudioBuffer(const NVAVBufferName& name, long long size,
                                                                 const NVAVAudioFormat& format, const void* data,
                                                                 long long dataSize)
{
    const long long bytesPerFrame = format.GetBytesPerFrame();
    // A zero frame size would divide by zero in the rounding below.
    if (bytesPerFrame == 0 || size < 0)
        return nullptr;
    // Sizes are carried in 32 bits: a larger request is refused rather than cut short.
    const long long rounded = (size + bytesPerFrame - 1) / bytesPerFrame * bytesPerFrame;
    // With 8-byte frames a size of 10 has become (10 + 7) / 8 * 8 = 16, while 16 stays 16; the
    // limit applies to this rounded figure.
    if (rounded > static_cast<long long>(UINT32_MAX))
        return nullptr;
    auto buffer = NVAVMakeRecycledShared<NVAVAudioBuffer>(name, format);
    if (!buffer->InitMediaBuffer_RAM(rounded, data, dataSize).Succeeded())
        return nullptr;
    return buffer;
}

NVAVResult NVAVAudioBuffer::GetMediaFormatCopy(std::shared_ptr<NVAVMediaFormat>* output) const
{
    // The cast gives null for a missing format as well as for one of another kind, so one test
    // covers both.
    auto* audio = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (output == nullptr || audio == nullptr)
        return NVAVResult::ErrNullPointer;
    *output = NVAVMakeRecycledShared<NVAVAudioFormat>(*audio);
    return NVAVResult::Ok;
}

std::shared_ptr<NVAVAudioFormat> NVAVAudioBuffer::GetAudioFormat() const
{
    return std::dynamic_pointer_cast<NVAVAudioFormat>(m_format);
}

long long NVAVAudioBuffer::GetNumSamples() const
{
    auto format = GetAudioFormat();
    if (format == nullptr || format->GetBytesPerFrame() == 0)
        return 0;
    // Multiplying first keeps the division exact: 3840 used bytes of two channels in 8-byte frames
    // give 3840 * 2 / 8 = 960 samples, or 480 frames.
    return GetUsedBufferSize() * format->channels / format->GetBytesPerFrame();
}

NVAVResult NVAVAudioBuffer::CopyToInt16(std::shared_ptr<NVAVAudioBuffer>* output)
{
    return CopyBuffer(output, NVAVAudioSampleTypeInt16);
}

NVAVResult NVAVAudioBuffer::CopyToFloat(std::shared_ptr<NVAVAudioBuffer>* output)
{
    return CopyBuffer(output, NVAVAudioSampleTypeFloat);
}

NVAVResult NVAVAudioBuffer::CopyBuffer(std::shared_ptr<NVAVAudioBuffer>* output, NVAVAudioSampleType target)
{
    std::lock_guard<std::recursive_mutex> lock(m_copyMutex);
    if (m_helper == nullptr) {
        m_helper = NVAVMakeRecycledShared<NVAVAudioBufferHelper>(m_name);
        // The reference is weak because this buffer owns the helper; a shared one would keep both
        // alive for good. A buffer not held by a shared_ptr yields an empty reference and ends in
        // ErrNullPointer.
        NVAVResult result = m_helper->InitWithParent(weak_from_this());
        if (!result.Succeeded())
            return result;
    }
    return m_helper->CopyBuffer(output, target);
}
