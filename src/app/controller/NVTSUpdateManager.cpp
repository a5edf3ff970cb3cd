#include "app/controller/NVTSUpdateManager.h"

#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSUpdateManager");

NVTSUpdateManager* NVTSUpdateManager::GetInstance()
{
    static NVTSUpdateManager* instance = new NVTSUpdateManager();  // lives as long as the process
    return instance;
}
