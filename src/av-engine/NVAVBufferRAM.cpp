/*
 * Implements shared buffer names, hand-out ids and storage borrowed from the RAM pool. Both
 * constructors fetch the pool from the engine manager and then call TakeMemory, which needs the
 * base class's name already set because the pool request passes it on.
 */
#include "av-engine/NVAVBufferRAM.h"

#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVRecycledMemory.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<long long> sAssignmentCounter{0};
}

NVAVBufferName NVAVMakeBufferName(std::string name)
{
    return NVAVMakeRecycledShared<std::string>(std::move(name));
}

long long NVAVBuffer::NextAssignmentID() { return ++sAssignmentCounter; }

long long NVAVBuffer::BumpAssignmentID()
{
    // The old id must be saved before the new one overwrites it.
    m_previousAssignmentID = m_assignmentID;
    m_assignmentID = NextAssignmentID();
    return m_assignmentID;
}

NVAVBufferRAM::NVAVBufferRAM(std::string name, long long size)
    : NVAVBuffer(std::move(name)), m_pool(NVAVManager::GetNVAVManager()->GetMemoryPoolRAM())
{
    TakeMemory(size);
}

NVAVBufferRAM::NVAVBufferRAM(NVAVBufferName name, long long size)
    : NVAVBuffer(std::move(name)), m_pool(NVAVManager::GetNVAVManager()->GetMemoryPoolRAM())
{
    TakeMemory(size);
}

void NVAVBufferRAM::TakeMemory(long long size)
{
    long long wanted = size > 0 ? size : 0;
    m_data = m_pool->GetBuffer(*m_name, &wanted, true, &m_assignmentID, &m_previousAssignmentID);
    if (m_data != nullptr) {
        // Sizes come from the request, not from wanted, which the pool can change through the
        // pointer.
        m_allocatedSize = size > 0 ? size : 0;
        m_usedSize = m_allocatedSize;
    }
}

// m_pool is released after this body, so the pool still exists here.
NVAVBufferRAM::~NVAVBufferRAM() { m_pool->ReturnBuffer(m_data); }

void NVAVBufferRAM::SetUsedSize(long long size)
{
    // With 1600 bytes allocated, 1920 becomes 1600 and -1 becomes 0.
    m_usedSize = size < 0 ? 0 : (size > m_allocatedSize ? m_allocatedSize : size);
}

void NVAVBufferRAM::Clear()
{
    if (m_data != nullptr)
        std::memset(m_data, 0, static_cast<size_t>(m_allocatedSize));
}

void NVAVBufferRAM::CopyFrom(const void* source, long long count)
{
    if (m_data == nullptr || source == nullptr || count < 0 || count > m_allocatedSize)
        return;
    std::memcpy(m_data, source, static_cast<size_t>(count));
    m_usedSize = count;
}
