#include "portable-core/buffers/NplBipBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

NplBipBuffer::NplBipBuffer(const NplBipBuffer& other)
{
    if (other.m_bufferSize != 0) {
        m_buffer = new uint8_t[other.m_bufferSize];
        std::memcpy(m_buffer, other.m_buffer, other.m_bufferSize);
        m_bufferSize = other.m_bufferSize;
    }
    m_startA = other.m_startA;
    m_sizeA = other.m_sizeA;
    m_startB = other.m_startB;
    m_sizeB = other.m_sizeB;
    m_startReserve = other.m_startReserve;
    m_sizeReserve = other.m_sizeReserve;
}

NplBipBuffer::~NplBipBuffer() { deallocate(); }

bool NplBipBuffer::allocate(size_t size)
{
    if (size == 0)
        return false;
    deallocate();
    m_buffer = new (std::nothrow) uint8_t[size];
    if (m_buffer == nullptr)
        return false;
    m_bufferSize = size;
    return true;
}

void NplBipBuffer::deallocate()
{
    if (m_buffer == nullptr)
        return;
    clear();
    m_bufferSize = 0;
    delete[] m_buffer;
    m_buffer = nullptr;
}

void NplBipBuffer::clear()
{
    m_startA = m_sizeA = 0;
    m_startB = m_sizeB = 0;
    m_startReserve = m_sizeReserve = 0;
}

uint8_t* NplBipBuffer::reserve(size_t wanted, size_t& granted)
{
    size_t start;
    size_t size;
    if (m_sizeB != 0) {
        const size_t free = getBFreeSpace();
        if (free == 0)
            return nullptr;
        size = std::min(wanted, free);
        start = m_startB + m_sizeB;
    } else {
        const size_t after = getSpaceAfterA();
        if (after < m_startA) {
            size = std::min(wanted, m_startA);
            start = 0;
        } else {
            if (after == 0)
                return nullptr;
            size = std::min(wanted, after);
            start = m_startA + m_sizeA;
        }
    }
    m_startReserve = start;
    m_sizeReserve = size;
    granted = size;
    return m_buffer + start;
}

void NplBipBuffer::commit(size_t size)
{
    if (size != 0) {
        size = std::min(size, m_sizeReserve);
        if (m_sizeA == 0 && m_sizeB == 0) {
            m_startA = m_startReserve;
            m_sizeA = size;
        } else if (m_startReserve == m_startA + m_sizeA) {
            m_sizeA += size;
        } else {
            m_sizeB += size;
        }
    }
    m_startReserve = 0;
    m_sizeReserve = 0;
}

uint8_t* NplBipBuffer::getContiguousBlock(size_t& size)
{
    size = m_sizeA;
    return m_sizeA == 0 ? nullptr : m_buffer + m_startA;
}

void NplBipBuffer::decommitBlock(size_t size)
{
    if (size >= m_sizeA) {
        m_startA = m_startB;
        m_sizeA = m_sizeB;
        m_startB = 0;
        m_sizeB = 0;
    } else {
        m_startA += size;
        m_sizeA -= size;
    }
}
