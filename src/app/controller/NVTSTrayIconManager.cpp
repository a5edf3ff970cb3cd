#include "app/controller/NVTSTrayIconManager.h"

#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSTrayIconManager");

NVTSTrayIconManager::NVTSTrayIconManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                         QWidget* parent)
    : NVQTSystemTrayIconManager(QStringLiteral("TrayIcon"), parent), mConfigurationManager(std::move(configurationManager))
{
}

NVTSTrayIconManager::~NVTSTrayIconManager() = default;

void NVTSTrayIconManager::updateTrayIcon()
{
    if (mIconUpdateCallback)
        mIconUpdateCallback();
}

void NVTSTrayIconManager::CreateMenu()
{
    NPL_DBG("tray menu: basic actions only");
}
