// Scoped read and write locks of a media buffer's RAM memory: the typed lock is taken on
// construction and, when it succeeded, released at the end of the scope.
//
// Threads: any thread; the lock is released on the thread that took it.
#pragma once

#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVMediaBuffer.h"

class NVAVMediaBufferReadLock {
public:
    NVAVMediaBufferReadLock(std::shared_ptr<NVAVMediaBuffer> buffer, std::shared_ptr<NVAVBufferRAM>* memory,
                            NVAVResult* result = nullptr)
        : m_buffer(std::move(buffer))
    {
        NVAVResult taken = m_buffer != nullptr ? m_buffer->LockRead<NVAVBufferRAM>(memory) : NVAVResult::ErrNullPointer;
        m_locked = taken.Succeeded();
        if (result != nullptr)
            *result = taken;
    }
    ~NVAVMediaBufferReadLock()
    {
        if (m_locked)
            m_buffer->UnlockRead();
    }
    NVAVMediaBufferReadLock(const NVAVMediaBufferReadLock&) = delete;
    NVAVMediaBufferReadLock& operator=(const NVAVMediaBufferReadLock&) = delete;
    bool IsLocked() const { return m_locked; }

private:
    std::shared_ptr<NVAVMediaBuffer> m_buffer;
    bool m_locked = false;
};

class NVAVMediaBufferWriteLock {
public:
    NVAVMediaBufferWriteLock(std::shared_ptr<NVAVMediaBuffer> buffer, std::shared_ptr<NVAVBufferRAM>* memory,
                             NVAVResult* result = nullptr)
        : m_buffer(std::move(buffer))
    {
        NVAVResult taken = m_buffer != nullptr ? m_buffer->LockWrite<NVAVBufferRAM>(memory) : NVAVResult::ErrNullPointer;
        m_locked = taken.Succeeded();
        if (result != nullptr)
            *result = taken;
    }
    ~NVAVMediaBufferWriteLock()
    {
        if (m_locked)
            m_buffer->UnlockWrite();
    }
    NVAVMediaBufferWriteLock(const NVAVMediaBufferWriteLock&) = delete;
    NVAVMediaBufferWriteLock& operator=(const NVAVMediaBufferWriteLock&) = delete;
    bool IsLocked() const { return m_locked; }

private:
    std::shared_ptr<NVAVMediaBuffer> m_buffer;
    bool m_locked = false;
};
