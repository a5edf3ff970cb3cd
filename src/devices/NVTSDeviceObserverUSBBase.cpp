#include "devices/NVTSDeviceObserverUSBBase.h"

#include "av-engine/NVAVSlowLog.h"

NVTSDeviceObserverUSBBase::NVTSDeviceObserverUSBBase()
    : roles{{110, 1}, {111, 1}, {112, 1}, {113, 1}, {125, 1}, {126, 1}, {151, 1}, {152, 1}, {166, 1}, {167, 1}},
      slowLog(std::make_shared<NVAVSlowLog>(NVAVDuration::TenSeconds(), eDbgPrintLevelInfo, true))
{
}

NVTSDeviceObserverUSBBase::~NVTSDeviceObserverUSBBase() = default;

std::vector<int> NVTSDeviceObserverUSBBase::getProductIDsToObserve()
{
    std::vector<int> ids;
    for (const auto& [id, role] : roles)
        ids.push_back(id);
    return ids;
}

int NVTSDeviceObserverUSBBase::getRoleForDevice(const NVAVDeviceID1& deviceID)
{
    return roles[deviceID.productID];
}

void NVTSDeviceObserverUSBBase::handleDiscoveredDevice(const NVAVDeviceID1& deviceID, const std::string&,
                                                       const std::function<void()>& create)
{
    if (getRoleForDevice(deviceID) == 1) {
        if (create)
            create();
    } else if (isUnknownDeviceAMicrophone(deviceID)) {
        unsupportedMicrophoneConnected = true;
    }
}

bool NVTSDeviceObserverUSBBase::isUnknownDeviceAMicrophone(const NVAVDeviceID1&) { return false; }

std::string NVTSDeviceObserverUSBBase::RestoreLegacySerialNumber(const std::string& serialNumber)
{
    if (serialNumber.size() == 14 && serialNumber.compare(12, 2, "--") == 0)
        return serialNumber.substr(0, 12);
    return serialNumber;
}
