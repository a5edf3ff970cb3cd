/*
 * Looks the microphone up afresh in the settings reader for each question and answers from the
 * object found, or with a neutral value when there is none. Feature questions match the settings
 * key against a chain of names and combine the model with the microphone's own capability answers.
 * The update check compares two version objects, one from the device and one from the shipped
 * image.
 */
#include "devices/NVTSMicrophoneFeatures.h"

#include "devices/NVTSFirmwareUpdateManager.h"
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSMicrophoneFeatures");

NVTSMicrophoneFeatures::NVTSMicrophoneFeatures(std::shared_ptr<NVTSUSBSettingsReader> reader)
    : mReader(std::move(reader))
{
}

NVTSMicrophoneFeatures::~NVTSMicrophoneFeatures() = default;

bool NVTSMicrophoneFeatures::HasFeatureForProperty(const std::string& hardwareID, const std::string& property)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    // A microphone in firmware-update mode counts as having no optional settings, whatever its
    // model.
    if (!m || m->IsDFUInterface())
        return false;
    const bool xlr = m->IsCirroInterface();
    if (property == "Microphone Dial Function")
        return m->HasMicrophoneVolumeSelect();
    if (property == "Microphone Led Flipped")
        return m->HasMicrophoneLEDFlip();
    if (property == "Microphone GainLock")
        return m->HasMicrophoneGainLock();
    if (property == "Microphone Polarization")
        return m->HasMicrophonePolarization();
    if (property == "Microphone LowCut")
        return m->HasMicrophoneLowCut();
    if (property == "Microphone Peakveil")
        return m->HasMicrophonePeakveil();
    if (property == "Microphone Phantom Power")
        return xlr && m->HasMicrophonePhantomPower();
    if (property == "XLR Low Cut Type")
        return xlr && m->HasMicrophoneLowCutXLR();
    if (property == "XLR Gain Reduction LED")
        return xlr && m->HasGainReductionLed();
    if (property == "XLR Headphone Impedance")
        return xlr && m->HasHeadphoneLowImpedance();
    // These two colours need no capability query, only an XLR model other than the hub; the gain
    // reduction colour below also needs the LED that shows it.
    if (property == "XLR General Color" || property == "XLR Mute Color")
        return xlr && !m->IsCirroHub();
    if (property == "XLR Gain Reduction Color")
        return xlr && !m->IsCirroHub() && m->HasGainReductionLed();
    if (property == "Microphone LED Brightness")
        return m->IsCirroMini() && m->HasLedBrightness();
    if (property == "Microphone DirectMonitor Volume")
        return m->HasMicrophoneDirectMonitor();
    // A new settings key needs its own branch above; until it has one it ends here and reads as
    // not supported.
    NPL_DBG("has feature not implemented for %s\n", property.c_str());
    return false;
}

bool NVTSMicrophoneFeatures::DeviceCanSaveSettings(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    if (!m || m->IsDFUInterface())
        return false;
    const auto productID = m->GetDeviceID().productID;
    return productID == 125 || productID == 152;
}

bool NVTSMicrophoneFeatures::DeviceCanSaveSettingsWithoutArtifacts(const std::string& hardwareID)
{
    if (!DeviceCanSaveSettings(hardwareID))
        return false;
    // This is a second lookup, so its result is tested for null again although the call above
    // found a microphone.
    auto m = mReader->microphoneForHardwareID(hardwareID);
    return m && m->GetDeviceID().productID == 152;
}

bool NVTSMicrophoneFeatures::ShouldShowGainIndicatorForDevice(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    return m && m->IsCirroInterface();
}

std::vector<int> NVTSMicrophoneFeatures::GetSupportedSampleRates(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    return m ? m->GetSupportedSampleRates() : std::vector<int>();
}

int NVTSMicrophoneFeatures::GetCurrentSampleRate(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    return m ? m->GetMicrophoneSampleRate() : 0;
}

std::shared_ptr<NVTSFirmwareVersion> NVTSMicrophoneFeatures::GetFirmwareVersion(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    // Null means no microphone. One that was found always yields an object, so callers must test
    // raw for Unknown separately.
    return m ? std::make_shared<NVTSFirmwareVersion>(m->GetFirmwareVersion()) : nullptr;
}

std::shared_ptr<NVTSFirmwareVersion> NVTSMicrophoneFeatures::GetLatestFirmwareVersionForDevice(
    const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    if (!m)
        return nullptr;
    const NorvaneUSBProductID productID = m->GetDeviceID().productID;
    std::string path;
    // No image path gives null, while a path whose image carries no version gives an object
    // holding Unknown; the update check tests for both.
    if (!NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(productID, path).Succeeded())
        return nullptr;
    return std::make_shared<NVTSFirmwareVersion>(path, productID);
}

bool NVTSMicrophoneFeatures::IsFirmwareUpdateAvailable(const std::string& hardwareID, std::string& currentVersion,
                                                       std::string& latestVersion)
{
    const auto current = GetFirmwareVersion(hardwareID);
    const auto latest = GetLatestFirmwareVersionForDevice(hardwareID);
    const bool currentKnown = current && current->raw != NVTSFirmwareVersion::Unknown;
    // Filled before the shipped version is examined, so the caller gets the installed version even
    // when the answer is false for want of an image.
    if (currentKnown)
        currentVersion = current->ToString();
    if (!latest || latest->raw == NVTSFirmwareVersion::Unknown)
        return false;
    latestVersion = latest->ToString();
    // The packed digits compare as integers: 1.3.0 is 0x130 and beats 1.2.f, which is 0x12f. For a
    // legacy device the answer is false, yet latestVersion has already been set.
    return currentKnown && latest->raw > current->raw && !IsLegacyDevice(hardwareID);
}

bool NVTSMicrophoneFeatures::IsLegacyDevice(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    // Twelve characters make a legacy device, thirteen do not; a missing microphone is not legacy.
    return m && m->GetSerialNumber().size() < 13;
}

int NVTSMicrophoneFeatures::GetInputGainDB(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    // The raw value counts 1/256 dB, so 2688 (10.5 dB) gives 10.
    return m ? m->GetMicrophoneGainRaw() >> 8 : 0;
}

int NVTSMicrophoneFeatures::GetVolumeDB(const std::string& hardwareID)
{
    auto m = mReader->microphoneForHardwareID(hardwareID);
    // The shift rounds down where a division would round toward zero: -384 (-1.5 dB) gives -2, not
    // -1.
    return m ? m->GetMicrophoneVolumeRaw() >> 8 : 0;
}
