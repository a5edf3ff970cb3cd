// The program's icon in the system tray with its menu. So far the least form: the icon with the
// base's basic actions; updateTrayIcon runs the icon-update callback, which none sets yet.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTSystemTrayIconManager.h"

#include <functional>
#include <memory>

class NVTSEngineConfigurationManager;

class NVTSTrayIconManager : public NVQTSystemTrayIconManager {
    Q_OBJECT
public:
    NVTSTrayIconManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager, QWidget* parent);
    ~NVTSTrayIconManager() override;

    void updateTrayIcon();
    void SetIconUpdateCallback(std::function<void()> callback) { mIconUpdateCallback = std::move(callback); }

public Q_SLOTS:
    void CreateMenu() override;

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::function<void()> mIconUpdateCallback;
};
