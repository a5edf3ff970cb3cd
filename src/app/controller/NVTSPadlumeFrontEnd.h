// The program's side of the control-surface service: the monitoring manager's switch, the
// manager's device-grouping helper, the output list's order and the application icons.
// Threads: GUI thread only.
#pragma once

#include "control-surface/NVTSPadlumeFrontEndInterface.h"

#include <memory>

class NVTSMonitoringManager;

class NVTSPadlumeFrontEnd : public NVTSPadlumeFrontEndInterface {
public:
    explicit NVTSPadlumeFrontEnd(std::shared_ptr<NVTSMonitoringManager> monitoringManager);

    std::string GetMonitoredMixerID() const override;
    void EnableMonitoringForMixerID(const std::string& mixerID) override;
    // Through the grouping delegate the manager holds; false without one.
    bool SelectInputDeviceInGroup(const std::string& groupID, const std::string& deviceIdentifier,
                                  const std::shared_ptr<NVTSEngineConfigurationManager>& manager) override;
    std::vector<std::shared_ptr<NVTSSystemDevice>> SortLocalOutputDevices(
        const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices) const override;
    bool AppIconPixmapForDeviceIdentifier(const std::string& deviceIdentifier, const QString& name, QPixmap& pixmap,
                                          int width, int height) const override;

private:
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
};
