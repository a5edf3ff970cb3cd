// One microphone's hardware settings as one polling cycle read them, and the keys that name
// them (the configuration file's keys). A plain value record, copied freely.
//
// Threads: any; a record is not shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct NVTSMicrophoneSettings;

struct NVTSNorvaneMicHardwareSettings {
    double mGain = 0;
    double mOutputVolume = 0;
    double mDirectMonitorVolume = 0;
    double mPolarization = 0;
    bool mLowCut = false;
    int32_t mXLRLowCutType = 0;
    bool mPeakveil = false;
    bool mMute = false;
    bool mGainLock = false;
    bool mLedFlipped = false;
    bool mPhantomPower = false;
    bool mGainReductionLED = false;
    bool mHeadphoneLowImpedance = false;
    bool mFirmwareIsWritingFlash = false;
    int32_t mDialFunction = 2;
    uint8_t mGeneralColor[3] = {0, 0, 0};
    uint8_t mMuteColor[3] = {0, 0, 0};
    uint8_t mGainReductionColor[3] = {255, 55, 0};
    uint8_t mLedBrightness = 0;

    // Every setting, the colours included; a NaN is never equal.
    bool operator==(const NVTSNorvaneMicHardwareSettings& other) const;
    bool operator!=(const NVTSNorvaneMicHardwareSettings& other) const { return !(*this == other); }

    // The 19 keys in reporting order.
    static const std::vector<std::string>& allKeys();
    // The keys, in reporting order, whose values differ from previous.
    std::vector<std::string> changedKeys(const NVTSNorvaneMicHardwareSettings& previous) const;
    // A new settings record with this record's values; the members the hardware does not
    // report (output mute, all LEDs off) are false.
    std::shared_ptr<NVTSMicrophoneSettings> GetMicrophoneSettings() const;
    static bool colorSettingFromDeviceRGB(const uint8_t* rgb, int (&color)[3]);
};
