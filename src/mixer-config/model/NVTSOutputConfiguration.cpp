/*
 * Copies a present device's identity into the stored output of a mix, and answers questions about
 * its kind by building a temporary NVTSDeviceType from the current identifier and name, so the
 * answers follow UpdateWithOutput at once.
 */
#include "mixer-config/model/NVTSOutputConfiguration.h"

NVTSOutputConfiguration::NVTSOutputConfiguration(const std::string& identifier, const std::string& name,
                                                 NVTSEngineItemType itemType, const std::string& mixerID)
    : NVTSEngineItemConfiguration(identifier, name, itemType), mMixerID(mixerID)
{
}

std::string NVTSOutputConfiguration::DefaultImageName(bool withExtension) const
{
    return NVTSDeviceType::GetDefaultOutputImageNameForTerminalType(mTerminalType, withExtension);
}

bool NVTSOutputConfiguration::GetIsStreamTessaroOutput() const
{
    return NVTSDeviceType(GetIdentifier(), GetName()).GetIsStreamTessaroOutput();
}

bool NVTSOutputConfiguration::GetIsMicrophoneFXTessaroOutput() const
{
    return NVTSDeviceType(GetIdentifier(), GetName()).GetIsMicrophoneFXTessaroOutput();
}

bool NVTSOutputConfiguration::GetIsAggreateOutput() const
{
    return NVTSDeviceType(GetIdentifier(), GetName()).GetIsAggregateOutput();
}

// DefaultImageName reads only mTerminalType, so without alsoMain the picture of the output stays
// as it was.
void NVTSOutputConfiguration::SetSecondaryTerminalType(NVTSAudioOutputTerminalType type, bool alsoMain)
{
    mSecondaryTerminalType = type;
    if (alsoMain)
        mTerminalType = type;
}

void NVTSOutputConfiguration::UpdateWithOutput(const NVTSSystemOutputDevice& device)
{
    SetIdentifier(device.mIdentifier);
    SetName(device.mName);
    SetItemType(device.mItemType);
    // The secondary device's ID, kind and availability are not touched here.
    mTerminalType = device.mTerminalType;
    SetDevicePath(device.mDevicePath);
    SetIsSystemDefaultDevice(device.mIsSystemDefaultDevice);
    // Being given a device means it is present, so there is nothing to test first.
    SetIsAvailable(true);
}
