// The memory object of a media buffer: its bytes, their allocated and used size, and the
// assignment ids of the pool hand-out that gave it its memory. Buffer names are shared, never
// copied: a producer makes its name once (NVAVMakeBufferName) and every buffer holds it.
//
// Threads: guarded by the owning media buffer's reader/writer lock.
#pragma once

#include <memory>
#include <string>

using NVAVBufferName = std::shared_ptr<const std::string>;

// A shared name in a recycled block; short names need no further heap memory.
NVAVBufferName NVAVMakeBufferName(std::string name);

class NVAVBuffer {
public:
    explicit NVAVBuffer(std::string name) : m_name(NVAVMakeBufferName(std::move(name))) {}
    // A null name is the empty name.
    explicit NVAVBuffer(NVAVBufferName name) : m_name(name ? std::move(name) : NVAVMakeBufferName({})) {}
    virtual ~NVAVBuffer() = default;
    NVAVBuffer(const NVAVBuffer&) = delete;
    NVAVBuffer& operator=(const NVAVBuffer&) = delete;

    virtual unsigned char* GetData() = 0;
    virtual long long GetAllocatedSize() const = 0;
    virtual long long GetUsedSize() const = 0;
    virtual void SetUsedSize(long long size) = 0;
    // Zeroes all allocated bytes.
    virtual void Clear() = 0;
    // Copies count bytes and makes them the used size; a count beyond the allocation copies nothing.
    virtual void CopyFrom(const void* source, long long count) = 0;

    // The current id becomes the previous one; returns the next id of the process-wide counter.
    long long BumpAssignmentID();
    long long GetAssignmentID() const { return m_assignmentID; }
    long long GetPreviousAssignmentID() const { return m_previousAssignmentID; }

    // The process-wide counter of hand-outs; the first id is 1.
    static long long NextAssignmentID();

protected:
    NVAVBufferName m_name;
    long long m_assignmentID = 0;
    long long m_previousAssignmentID = 0;
};
