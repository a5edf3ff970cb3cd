// Answers the user interface's questions about one connected microphone of ours, named by its
// hardware id: which optional settings it has (by model and firmware), whether it keeps
// settings itself, its sample rates, its firmware and whether a newer one ships with the
// program, and its gain and output volume in dB. A missing microphone gives the neutral answer
// (false, 0, empty).
//
// Threads: GUI thread. The answers read the microphone objects the settings reader shares.
#pragma once

#include <memory>
#include <string>
#include <vector>

class NVTSFirmwareVersion;
class NVTSUSBSettingsReader;

class NVTSMicrophoneFeatures {
public:
    explicit NVTSMicrophoneFeatures(std::shared_ptr<NVTSUSBSettingsReader> reader);
    virtual ~NVTSMicrophoneFeatures();

    // property: a settings key of the configuration file ("Microphone GainLock", ...).
    bool HasFeatureForProperty(const std::string& hardwareID, const std::string& property);
    // Cirro Interface and Cirro Mini, not in firmware-update mode.
    bool DeviceCanSaveSettings(const std::string& hardwareID);
    bool DeviceCanSaveSettingsWithoutArtifacts(const std::string& hardwareID);
    bool ShouldShowGainIndicatorForDevice(const std::string& hardwareID);
    std::vector<int> GetSupportedSampleRates(const std::string& hardwareID);
    int GetCurrentSampleRate(const std::string& hardwareID);
    std::shared_ptr<NVTSFirmwareVersion> GetFirmwareVersion(const std::string& hardwareID);
    // The version of the image shipped for the microphone's model; empty without one.
    std::shared_ptr<NVTSFirmwareVersion> GetLatestFirmwareVersionForDevice(const std::string& hardwareID);
    // Each text is set only from a known version. True when both are known, the shipped one is
    // newer and the device is not a legacy one.
    bool IsFirmwareUpdateAvailable(const std::string& hardwareID, std::string& currentVersion,
                                   std::string& latestVersion);
    // A serial number shorter than 13 characters.
    bool IsLegacyDevice(const std::string& hardwareID);
    // Whole dB, rounded toward minus infinity.
    int GetInputGainDB(const std::string& hardwareID);
    int GetVolumeDB(const std::string& hardwareID);

private:
    std::shared_ptr<NVTSUSBSettingsReader> mReader;
};
