#include "av-engine/NVAVManager.h"

#include "av-engine/NVAVMemoryPoolRAM.h"

NVAVManager* NVAVManager::GetNVAVManager()
{
    // Never destroyed: media buffers may still return blocks during static destruction.
    static NVAVManager* manager = new NVAVManager();
    return manager;
}

std::shared_ptr<NVAVMemoryPoolRAM> NVAVManager::GetMemoryPoolRAM()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (m_memoryPool == nullptr)
        m_memoryPool = std::make_shared<NVAVMemoryPoolRAM>("MEMPOOL RAM", 240, 4096);
    return m_memoryPool;
}
