/*
 * Hands the base manager a null pointer and overrides the engine push and the device manager setup
 * with empty bodies, leaving everything else inherited.
 */
#include "config-manager/NVTSLightEngineConfigurationManager.h"

#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSLightEngineConfigurationManager");

NVTSLightEngineConfigurationManager::NVTSLightEngineConfigurationManager() : NVTSEngineConfigurationManager(nullptr)
{
}

NVTSLightEngineConfigurationManager::~NVTSLightEngineConfigurationManager() = default;

void NVTSLightEngineConfigurationManager::updateAudioEngineWithActiveConfiguration()
{
}

void NVTSLightEngineConfigurationManager::setupSystemDeviceManager()
{
}
