/*
 * Stores what the system reports about a device and picks its default picture: an input goes by
 * its item type, an output by its terminal type, so an output's item type has no effect on its
 * picture.
 */
#include "mixer-config/model/NVTSSystemDevice.h"

NVTSSystemDevice::NVTSSystemDevice(const std::string& identifier, const std::string& name,
                                   NVTSEngineItemType itemType, bool isSystemDefaultDevice,
                                   NVTSAudioOutputTerminalType terminalType, const std::string& devicePath)
    : mIdentifier(identifier),
      mName(name),
      mItemType(itemType),
      mIsSystemDefaultDevice(isSystemDefaultDevice),
      mTerminalType(terminalType),
      mDevicePath(devicePath)
{
}

std::string NVTSSystemInputDevice::DefaultImageName(bool withExtension) const
{
    return NVTSDeviceType::GetDefaultInputImageNameForType(mItemType, withExtension);
}

std::string NVTSSystemOutputDevice::DefaultImageName(bool withExtension) const
{
    return NVTSDeviceType::GetDefaultOutputImageNameForTerminalType(mTerminalType, withExtension);
}
