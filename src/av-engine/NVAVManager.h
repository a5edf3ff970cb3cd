// The process-wide engine manager. So far only what the media buffers need: the single RAM
// memory pool ("MEMPOOL RAM", 240 blocks, size limit 4096), created on first use.
//
// Threads: GetNVAVManager and GetMemoryPoolRAM from any thread; both first creations are safe
// against concurrent callers.
#pragma once

#include <memory>
#include <mutex>

class NVAVMemoryPoolRAM;

class NVAVManager {
public:
    static NVAVManager* GetNVAVManager();

    std::shared_ptr<NVAVMemoryPoolRAM> GetMemoryPoolRAM();

private:
    NVAVManager() = default;

    std::mutex m_poolMutex;
    std::shared_ptr<NVAVMemoryPoolRAM> m_memoryPool;
};
