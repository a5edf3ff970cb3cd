/*
 * Holds a piece of media as a name, a format object and a RAM memory object. InitMediaBuffer_RAM
 * attaches the memory that LockRead and LockWrite later hand out, so it has to succeed before
 * either lock can be taken. A lock call that returns Ok must be paired with its unlock; one that
 * fails leaves nothing locked. The format does not take part in the locking.
 */
#include "av-engine/NVAVMediaBuffer.h"

#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVRecycledMemory.h"

#include <sstream>

const char* NVAVMediaTypeString(NVAVMediaType type)
{
    switch (type) {
    case NVAVMediaTypeVideo: return "Video";
    case NVAVMediaTypeAudio: return "Audio";
    case NVAVMediaTypeData: return "Data";
    default: return "[INVALID]";
    }
}

NVAVMediaBuffer::NVAVMediaBuffer(std::string name) : m_name(NVAVMakeBufferName(std::move(name))) {}

// A null name is replaced here because getFriendlyName dereferences m_name without a test.
NVAVMediaBuffer::NVAVMediaBuffer(NVAVBufferName name)
    : m_name(name ? std::move(name) : NVAVMakeBufferName({}))
{
}

NVAVMediaBuffer::~NVAVMediaBuffer() = default;

bool NVAVMediaBuffer::HasMediaFormat(const std::shared_ptr<NVAVMediaFormat>& other) const
{
    return m_format != nullptr && m_format->IsMediaFormat(other);
}

std::shared_ptr<NVAVMediaFormat> NVAVMediaBuffer::GetMediaFormat() const { return m_format; }

NVAVResult NVAVMediaBuffer::GetMediaFormatCopy(std::shared_ptr<NVAVMediaFormat>* output) const
{
    if (output == nullptr || m_format == nullptr)
        return NVAVResult::ErrNullPointer;
    auto copy = NVAVMakeRecycledShared<NVAVMediaFormat>();
    copy->tag = m_format->tag;
    *output = std::move(copy);
    return NVAVResult::Ok;
}

NVAVResult NVAVMediaBuffer::SetMediaFormat(const std::shared_ptr<NVAVMediaFormat>& format)
{
    // This only replaces a format: while m_format is null the call fails, so a derived class has
    // to put the first one in place.
    if (format == nullptr || m_format == nullptr)
        return NVAVResult::ErrNullPointer;
    auto replacement = NVAVMakeRecycledShared<NVAVMediaFormat>();
    replacement->tag = format->tag;
    // Swapping in a new object leaves pointers handed out earlier by GetMediaFormat with their old
    // tag.
    m_format = std::move(replacement);
    return NVAVResult::Ok;
}

NVAVResult NVAVMediaBuffer::LockRead(std::shared_ptr<NVAVBuffer>* output)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    // Tested before locking, so the caller has nothing to unlock after an error.
    if (m_memory == nullptr)
        return NVAVResult::ErrNotInitialized;
    m_lock.lock_shared();
    *output = m_memory;
    return NVAVResult::Ok;
}

void NVAVMediaBuffer::UnlockRead() { m_lock.unlock_shared(); }

NVAVResult NVAVMediaBuffer::LockWrite(std::shared_ptr<NVAVBuffer>* output)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    if (m_memory == nullptr)
        return NVAVResult::ErrNotInitialized;
    m_lock.lock();
    *output = m_memory;
    return NVAVResult::Ok;
}

void NVAVMediaBuffer::UnlockWrite() { m_lock.unlock(); }

NVAVResult NVAVMediaBuffer::InitMediaBuffer_RAM(long long size, const void* data, long long dataSize)
{
    auto memory = NVAVMakeRecycledShared<NVAVBufferRAM>(m_name, size);
    if (!memory->HasMemory() && size > 0) {
        // Failure also drops any earlier memory object, so later lock calls return
        // ErrNotInitialized instead of exposing the old bytes. A size of 0 without memory is not a
        // failure.
        m_memory.reset();
        return NVAVResult::ErrInsufficientMemory;
    }
    if (data != nullptr && dataSize > 0)
        memory->CopyFrom(data, dataSize);
    m_memory = std::move(memory);
    return NVAVResult::Ok;
}

long long NVAVMediaBuffer::GetUsedBufferSize() const
{
    // The cast gives null both for no memory and for another kind of buffer, and either case
    // reports 0.
    auto* ram = dynamic_cast<NVAVBufferRAM*>(m_memory.get());
    return ram != nullptr ? ram->GetUsedSize() : 0;
}

long long NVAVMediaBuffer::GetAllocatedBufferSize() const
{
    auto* ram = dynamic_cast<NVAVBufferRAM*>(m_memory.get());
    return ram != nullptr ? ram->GetAllocatedSize() : 0;
}

std::string NVAVMediaBuffer::ToString() const
{
    std::ostringstream text;
    text << static_cast<const void*>(m_memory.get()) << ": " << timestamp.ToString() << " Size: " << GetUsedBufferSize()
         << "/" << GetAllocatedBufferSize() << " bytes";
    return text.str();
}
