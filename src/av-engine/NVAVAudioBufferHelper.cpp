/*
 * Copies one audio buffer into a new one, either byte for byte or through a sample-type converter.
 * InitWithParent stores the weak parent reference, and each CopyBuffer call locks it again, so a
 * parent that is gone gives an error instead of a stale access. The converter is replaced on each
 * copy between different types, which is why calls must be serialised by the owner.
 */
#include "av-engine/NVAVAudioBufferHelper.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <cstring>

NVAVAudioBufferHelper::NVAVAudioBufferHelper(std::string name) : m_name(NVAVMakeBufferName(std::move(name))) {}

NVAVAudioBufferHelper::NVAVAudioBufferHelper(NVAVBufferName name) : m_name(std::move(name)) {}

// The converter is owned through a raw pointer; deleting null is fine when no conversion took
// place.
NVAVAudioBufferHelper::~NVAVAudioBufferHelper() { delete m_converter; }

NVAVResult NVAVAudioBufferHelper::InitWithParent(std::weak_ptr<NVAVMediaBuffer> parent)
{
    m_parent = std::move(parent);
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(m_parent.lock());
    if (audio == nullptr || audio->GetAudioFormat() == nullptr)
        return NVAVResult::ErrNullPointer;
    return NVAVResult::Ok;
}

CSampleType NVAVAudioBufferHelper::MapSampleType(NVAVAudioSampleType type)
{
    switch (type) {
    case NVAVAudioSampleTypeInt16: return CSampleType(2);
    case NVAVAudioSampleTypeFloat: return CSampleType(6);
    default: return CSampleType(0);
    }
}

NVAVResult NVAVAudioBufferHelper::CreateConverter(NVAVAudioSampleType source, NVAVAudioSampleType target,
                                                  int channels)
{
    // The old converter is deleted and the pointer cleared before any return, so a failed call
    // leaves nothing that the destructor could delete a second time.
    delete m_converter;
    m_converter = nullptr;
    if (source == target)
        return NVAVResult::ErrNullPointer;
    m_converter = NplAudio_CreateSampleTypeConverter(MapSampleType(source), MapSampleType(target), channels);
    return m_converter != nullptr ? NVAVResult::Ok : NVAVResult::ErrNullPointer;
}

NVAVResult NVAVAudioBufferHelper::CopyBuffer(std::shared_ptr<NVAVAudioBuffer>* output, NVAVAudioSampleType target)
{
    auto parent = std::dynamic_pointer_cast<NVAVAudioBuffer>(m_parent.lock());
    if (parent == nullptr || output == nullptr)
        return NVAVResult::ErrNullPointer;
    auto parentFormat = parent->GetAudioFormat();
    if (parentFormat == nullptr)
        return NVAVResult::ErrNullPointer;
    // Both formats are copies by value, so switching the sample type below does not alter the
    // parent's own format.
    NVAVAudioFormat format = *parentFormat;
    const NVAVAudioSampleType source = format.sampleType;
    NVAVAudioFormat targetFormat = format;
    targetFormat.sampleType = target;
    const long long sourceBits = format.GetBitsPerSample();
    const long long targetBits = targetFormat.GetBitsPerSample();
    // sourceBits is a divisor further down, and zero target bits would ask for an empty copy.
    if (sourceBits == 0 || targetBits == 0)
        return NVAVResult::ErrNullPointer;
    if (source != target) {
        // Source type and channel count are read from the parent for this call, and the converter
        // is built to match them.
        NVAVResult created = CreateConverter(source, target, static_cast<int>(format.channels));
        if (!created.Succeeded())
            return created;
    }
    // Byte sizes scale with the sample width: from 16 to 32 bits, 4096 allocated bytes become 8192
    // and 960 used bytes become 1920.
    const long long allocated = parent->GetAllocatedBufferSize() * targetBits / sourceBits;
    const long long used = parent->GetUsedBufferSize() * targetBits / sourceBits;
    *output = NVAVAudioBuffer::GetAudioBuffer(m_name, allocated, targetFormat, nullptr, 0);
    if (*output == nullptr)
        return NVAVResult::ErrNullPointer;

    NVAVResult result = NVAVResult::Ok;
    {
        std::shared_ptr<NVAVBufferRAM> from;
        NVAVMediaBufferWriteLock parentLock(parent, &from, &result);
        if (!result.Succeeded())
            return result;
        std::shared_ptr<NVAVBufferRAM> to;
        NVAVMediaBufferWriteLock copyLock(*output, &to, &result);
        if (!result.Succeeded())
            return result;
        const long long usedBytes = from->GetUsedSize();
        // Samples of all channels are counted, not frames: 1920 bytes of 16-bit audio are 1920 * 8
        // / 16 = 960 samples.
        const long long samples = usedBytes * 8 / sourceBits;
        if (source == target) {
            std::memcpy(to->GetData(), from->GetData(), static_cast<size_t>(usedBytes));
        } else if (m_converter != nullptr) {
            m_converter->FunnelBuffer(to->GetData(), from->GetData(), static_cast<int>(samples));
        } else {
            return NVAVResult::ErrNullPointer;
        }
        // The parent may use just part of its allocation, so the copy's used size is set
        // explicitly, in bytes of the target type.
        to->SetUsedSize(used);
    }
    (*output)->timestamp = parent->timestamp;
    (*output)->duration = parent->duration;
    return result;
}
