// Heap memory of a media buffer, borrowed from the engine's RAM pool and given back when the
// object goes. Without a block (the pool gave none) it is empty: sizes 0, no data.
//
// Threads: construction and destruction on any thread; the rest under the media buffer's lock.
#pragma once

#include "av-engine/NVAVBuffer.h"

#include <memory>

class NVAVMemoryPoolRAM;

class NVAVBufferRAM : public NVAVBuffer {
public:
    NVAVBufferRAM(std::string name, long long size);
    NVAVBufferRAM(NVAVBufferName name, long long size);
    ~NVAVBufferRAM() override;

    unsigned char* GetData() override { return m_data; }
    long long GetAllocatedSize() const override { return m_allocatedSize; }
    long long GetUsedSize() const override { return m_usedSize; }
    // Clamped to the allocation.
    void SetUsedSize(long long size) override;
    void Clear() override;
    void CopyFrom(const void* source, long long count) override;

    bool HasMemory() const { return m_data != nullptr; }

private:
    void TakeMemory(long long size);

    // Held so that the pool outlives every block it handed out.
    std::shared_ptr<NVAVMemoryPoolRAM> m_pool;
    unsigned char* m_data = nullptr;
    long long m_allocatedSize = 0;
    long long m_usedSize = 0;
};
