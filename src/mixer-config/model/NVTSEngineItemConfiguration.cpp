/*
 * Builds and copies the common part of a configuration item and derives its shortened display name
 * through the device type.
 */
#include "mixer-config/model/NVTSEngineItemConfiguration.h"

NVTSEngineItemConfiguration::NVTSEngineItemConfiguration(const std::string& identifier, const std::string& name,
                                                         NVTSEngineItemType itemType)
    : mName(name), mIdentifier(identifier), mItemType(itemType)
{
}

// New members must be added to this list by hand, or a copy silently gets their defaults.
NVTSEngineItemConfiguration::NVTSEngineItemConfiguration(const NVTSEngineItemConfiguration& other)
    : std::enable_shared_from_this<NVTSEngineItemConfiguration>(),
      mIsAvailable(other.mIsAvailable),
      mIsImmutableDevice(other.mIsImmutableDevice),
      mIsSystemDefaultDevice(other.mIsSystemDefaultDevice),
      mDevicePath(other.mDevicePath),
      mName(other.mName),
      mIdentifier(other.mIdentifier),
      mItemType(other.mItemType)
{
}

std::string NVTSEngineItemConfiguration::GetNameByRemovingDuplicateTessaroString() const
{
    // These getters are virtual, so a subclass that overrides one changes the result.
    return GetDeviceType().GetNameByRemovingDuplicateTessaroStringFromString(GetItemType(), GetName());
}
