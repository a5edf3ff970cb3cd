/*
 * Gives a filter unit a device description and publishes it as JSON through a property table that
 * extends the filter's own.
 */
#include "av-engine/NVAVDevice.h"

#include "av-engine/NVAVCommonConstants.h"

NVAVDevice::NVAVDevice(const std::string& name, KVCMap* properties, const std::shared_ptr<NVAVUnit>& owner)
    : NVAVFilter("Device <" + name + ">", properties ? properties : GetMyObjectProperties(), NVAVFilterConfig{}, 0, 0)
{
    if (owner) {
        SetOwner(owner);
        m_ownerUnit = owner;
    }
}

NVAVDevice::~NVAVDevice() = default;

std::string NVAVDevice::DeviceInfo() const
{
    return m_description.ToJSON();
}

KVCMap* NVAVDevice::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        // A copy, so the added property does not show up in the filter's table; built once and
        // shared by all devices.
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        table->Add(new KVCJsonProperty<NVAVDevice>(kNVAVPropDeviceDescription, nullptr, &NVAVDevice::DeviceInfo));
        return table;
    }();
    return map;
}
