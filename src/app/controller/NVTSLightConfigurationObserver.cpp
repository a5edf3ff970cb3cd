/*
 * Reacts to changes in the configuration by handing the settings reader a freshly queried list of
 * active microphone identifiers. Added, enabled and disabled inputs and a newly loaded
 * configuration all end in the same refresh, so no handler has to track differences. The reader
 * arrives later than the configuration manager, through SetUSBSettingsReader, and until then the
 * refresh does nothing.
 */
#include "app/controller/NVTSLightConfigurationObserver.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "mixer-config/model/NVTSInputConfiguration.h"

NVTSLightConfigurationObserver::NVTSLightConfigurationObserver(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

NVTSLightConfigurationObserver::~NVTSLightConfigurationObserver() = default;

void NVTSLightConfigurationObserver::SetUSBSettingsReader(std::shared_ptr<NVTSUSBSettingsReader> reader)
{
    mUSBSettingsReader = std::move(reader);
    // Refreshed at once, since the configuration may have been loaded before this reader was
    // known.
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
}

void NVTSLightConfigurationObserver::UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs()
{
    if (mUSBSettingsReader && mConfigurationManager)
        mUSBSettingsReader->SetConnectedNorvaneDevicesIDs(mConfigurationManager->GetActiveNorvaneMicrophoneIdentifiers());
}

void NVTSLightConfigurationObserver::didAddInputWithIdentifier(size_t, const std::string& identifier)
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    if (!mConfigurationManager)
        return;
    // The manager hands out a weak pointer; an input that is already gone gets no monitor
    // settings, but the microphone step below still runs.
    if (const auto input = mConfigurationManager->getInputWithID(identifier).lock()) {
        const auto type = input->GetItemType();
        // An internal device counts as a system input on Windows only.
        if (type == NVTSEngineItemTypeSystemDevice ||
            (type == NVTSEngineItemTypeInternalDevice && NVTSEngineConfigurationManager::IsRunningOnWindows())) {
            // Volume and mute are separate settings: the input starts silent in the monitor mix,
            // and unmuting it later gives 0.5.
            mConfigurationManager->SetInputNodeVolumeForMixer(identifier, NVTSSharedNames::kMixIDMonitor, 0.5, false);
            mConfigurationManager->SetInputNodeMutedForMixer(identifier, NVTSSharedNames::kMixIDMonitor, true);
        }
    }
    const auto observer = mUSBSettingsReader ? mUSBSettingsReader->GetUSBDeviceObserver() : nullptr;
    // Inputs that are not USB microphones find no interface here and are left alone.
    if (observer)
        if (const auto microphone = observer->GetMicrophoneInterfaceWithHardwareID(identifier))
            microphone->SetInitialSettingsWritten(true);
}

void NVTSLightConfigurationObserver::didEnableInputWithIdentifier(const std::string&)
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
}

void NVTSLightConfigurationObserver::didDisableInputWithIdentifier(const std::string&)
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
}

void NVTSLightConfigurationObserver::didLoadActiveConfiguration()
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
}
