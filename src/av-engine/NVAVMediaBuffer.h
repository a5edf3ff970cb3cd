// A named, timestamped piece of media with a format and a memory object whose bytes are guarded
// by a reader/writer lock. The audio kind is NVAVAudioBuffer. Media buffers live in
// std::shared_ptr; their memory comes from the engine's RAM pool (NVAVBufferRAM).
//
// Threads: the producer sets timestamp, duration, format and the stale flag before it shares
// the buffer; after that any thread reads them. The bytes are read under LockRead and written
// under LockWrite (or the scoped locks of NVAVMediaBufferLock.h), from any thread.
#pragma once

#include "av-engine/NVAVBuffer.h"
#include "av-engine/NVAVMediaFormat.h"
#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

class NVAVBufferRAM;

enum NVAVMediaType : int32_t {
    NVAVMediaTypeVideo = 0,
    NVAVMediaTypeAudio = 1,
    NVAVMediaTypeData = 2,
};

// "Video", "Audio", "Data", or "[INVALID]" for any other value.
const char* NVAVMediaTypeString(NVAVMediaType type);

class NVAVMediaBuffer : public std::enable_shared_from_this<NVAVMediaBuffer> {
public:
    explicit NVAVMediaBuffer(std::string name);
    // Shares the name (a null name is the empty name).
    explicit NVAVMediaBuffer(NVAVBufferName name);
    virtual ~NVAVMediaBuffer();
    NVAVMediaBuffer(const NVAVMediaBuffer&) = delete;
    NVAVMediaBuffer& operator=(const NVAVMediaBuffer&) = delete;

    virtual NVAVMediaType GetMediaType() const = 0;
    // False without a format, else whether this buffer's format describes the other.
    virtual bool HasMediaFormat(const std::shared_ptr<NVAVMediaFormat>& other) const;
    // The buffer's own format object (not a copy).
    virtual std::shared_ptr<NVAVMediaFormat> GetMediaFormat() const;
    // A new format equal to the buffer's; the base copies only the tag.
    virtual NVAVResult GetMediaFormatCopy(std::shared_ptr<NVAVMediaFormat>* output) const;
    // Replaces an existing format by a base format carrying the argument's tag.
    virtual NVAVResult SetMediaFormat(const std::shared_ptr<NVAVMediaFormat>& format);
    virtual void UnlockRead();
    virtual NVAVResult LockRead(std::shared_ptr<NVAVBuffer>* output);

    NVAVResult LockWrite(std::shared_ptr<NVAVBuffer>* output);
    void UnlockWrite();
    // The lock, then the memory object as a RAM buffer; a memory object of another kind gives
    // ErrInvalidCast with the lock released again.
    template <typename T>
    NVAVResult LockRead(std::shared_ptr<T>* output);
    template <typename T>
    NVAVResult LockWrite(std::shared_ptr<T>* output);

    // Attaches a RAM memory object of size bytes from the engine pool and copies the data in
    // when given. ErrInsufficientMemory (and no memory object) when the pool gives no block.
    NVAVResult InitMediaBuffer_RAM(long long size, const void* data, long long dataSize);

    long long GetUsedBufferSize() const;
    long long GetAllocatedBufferSize() const;
    // "<memory address>: <timestamp> Size: <used>/<allocated> bytes"
    std::string ToString() const;

    std::string getFriendlyName() const { return *m_name; }
    bool GetIsStale() const { return m_stale; }
    void SetIsStale(bool stale) { m_stale = stale; }

    NVAVTimestamp timestamp{-1};
    NVAVDuration duration{0};

protected:
    std::shared_ptr<NVAVMediaFormat> m_format;
    NVAVBufferName m_name;
    bool m_stale = false;
    std::shared_ptr<NVAVBuffer> m_memory;
    mutable std::shared_timed_mutex m_lock;
};

template <typename T>
NVAVResult NVAVMediaBuffer::LockRead(std::shared_ptr<T>* output)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::shared_ptr<NVAVBuffer> memory;
    NVAVResult result = LockRead(&memory);
    if (!result.Succeeded())
        return result;
    *output = std::dynamic_pointer_cast<T>(memory);
    if (*output == nullptr) {
        UnlockRead();
        return NVAVResult::ErrInvalidCast;
    }
    return result;
}

template <typename T>
NVAVResult NVAVMediaBuffer::LockWrite(std::shared_ptr<T>* output)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::shared_ptr<NVAVBuffer> memory;
    NVAVResult result = LockWrite(&memory);
    if (!result.Succeeded())
        return result;
    *output = std::dynamic_pointer_cast<T>(memory);
    if (*output == nullptr) {
        UnlockWrite();
        return NVAVResult::ErrInvalidCast;
    }
    return result;
}
