// The hardware settings of one of our Cirro microphones as the configuration keeps them.
// A plain record shared through std::shared_ptr; GUI thread only.
#pragma once

#include <cstdint>

struct NVTSMicrophoneColor {
    int32_t red = -1;
    int32_t green = -1;
    int32_t blue = -1;

    // Valid when every component lies in 0 to 255; -1, -1, -1 means "no colour set".
    bool IsValid() const
    {
        return red >= 0 && red <= 255 && green >= 0 && green <= 255 && blue >= 0 && blue <= 255;
    }
    bool operator==(const NVTSMicrophoneColor&) const = default;
};

struct NVTSMicrophoneSettings {
    double mGain = 0;
    bool mMute = false;
    double mOutputVolume = 0;
    bool mOutputMute = false;
    double mDirectMonitorVolume = 0;
    bool mPeakveil = false;
    bool mLowCut = false;
    double mPolarization = 0;
    bool mGainLock = false;
    bool mLedFlipped = false;
    int32_t mDialFunction = 2;  // 1 input gain, 2 output level
    bool mPhantomPower = false;
    bool mAllLEDOff = false;  // written to the device, never stored
    bool mGainReductionLED = false;
    bool mHeadphoneLowImpedance = false;
    int32_t mXLRLowCutType = 1;  // 0 off, 1 80 Hz, 2 120 Hz
    uint8_t mLedBrightness = 0;
    bool mFirmwareIsWritingFlash = false;  // from the hardware's report, never stored
    NVTSMicrophoneColor mGeneralColor;
    NVTSMicrophoneColor mMuteColor;
    NVTSMicrophoneColor mGainReductionColor;
};
