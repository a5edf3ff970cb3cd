/*
 * Passes requests of the control-surface service on to the parts of the program that do the work,
 * keeping no state beyond the shared monitoring manager. That manager may be null, in which case
 * monitoring queries give an empty string and switches do nothing.
 */
#include "app/controller/NVTSPadlumeFrontEnd.h"

#include "app/controller/NVTSAppIconProvider.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/popovers/NVTSDeviceListSorting.h"
#include "config-manager/NVTSEngineConfigurationManager.h"

NVTSPadlumeFrontEnd::NVTSPadlumeFrontEnd(std::shared_ptr<NVTSMonitoringManager> monitoringManager)
    : mMonitoringManager(std::move(monitoringManager))
{
}

std::string NVTSPadlumeFrontEnd::GetMonitoredMixerID() const
{
    // The empty string differs from the monitor mix's identifier, which the manager itself returns
    // when no other mix is monitored.
    return mMonitoringManager ? mMonitoringManager->getMonitoredMixerID() : std::string();
}

void NVTSPadlumeFrontEnd::EnableMonitoringForMixerID(const std::string& mixerID)
{
    if (mMonitoringManager)
        mMonitoringManager->enableMonitoringForMixerID(mixerID);
}

bool NVTSPadlumeFrontEnd::SelectInputDeviceInGroup(const std::string& groupID, const std::string& deviceIdentifier,
                                                   const std::shared_ptr<NVTSEngineConfigurationManager>& manager)
{
    if (!manager)
        return false;
    // The manager holds its delegate weakly and as a more general type. An expired delegate, or
    // one that is not this helper, casts to null and the selection fails.
    const auto helper = std::dynamic_pointer_cast<NVTSDeviceGroupingHelper>(manager->getDeviceGroupingDelegate().lock());
    // The helper answers with a weak pointer, and an expired one counts as failure. The fixed true
    // means this path selects devices and does not deselect them.
    return helper && !helper->SetIsInputDeviceSelectedInGroup(groupID, deviceIdentifier, true, manager).expired();
}

std::vector<std::shared_ptr<NVTSSystemDevice>> NVTSPadlumeFrontEnd::SortLocalOutputDevices(
    const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices) const
{
    return NVTSDeviceListSorting::sortLocalOutputDevices(devices);
}

bool NVTSPadlumeFrontEnd::AppIconPixmapForDeviceIdentifier(const std::string& deviceIdentifier, const QString& name,
                                                           QPixmap& pixmap, int width, int height) const
{
    return NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier(deviceIdentifier, name, pixmap, width, height, true);
}
