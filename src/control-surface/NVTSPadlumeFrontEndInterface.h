// What the control-surface service needs of the program around it: the monitor switch, adding a
// running application to an input group, the order of the output list and the channel icons.
// The program implements it and hands it to the service, so the service never includes a class
// of the GUI program; without one (tests, benchmarks) the service answers from the configuration
// manager alone.
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSSystemDevice;
class QPixmap;
class QString;

class NVTSPadlumeFrontEndInterface {
public:
    virtual ~NVTSPadlumeFrontEndInterface() = default;

    // The mix heard on the monitor mix's output device.
    virtual std::string GetMonitoredMixerID() const = 0;
    // Makes mixerID the mix heard on the monitor output.
    virtual void EnableMonitoringForMixerID(const std::string& mixerID) = 0;
    // Adds the running application deviceIdentifier to the input group groupID; true when the
    // application is now in the group.
    virtual bool SelectInputDeviceInGroup(const std::string& groupID, const std::string& deviceIdentifier,
                                          const std::shared_ptr<NVTSEngineConfigurationManager>& manager) = 0;
    // The candidates for the monitor mix's output in the order of the mixer window's output list.
    virtual std::vector<std::shared_ptr<NVTSSystemDevice>> SortLocalOutputDevices(
        const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices) const = 0;
    // The channel's application icon at width x height; false (pixmap unchanged) when there is none.
    virtual bool AppIconPixmapForDeviceIdentifier(const std::string& deviceIdentifier, const QString& name,
                                                  QPixmap& pixmap, int width, int height) const = 0;
};
