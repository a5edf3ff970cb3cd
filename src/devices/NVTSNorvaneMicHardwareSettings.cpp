/*
 * Compares two readings of a microphone's settings and converts one into the settings record of
 * the mixer configuration. The key list and the flags in changedKeys are parallel: the same
 * position in both must stand for the same setting. A new setting therefore has to be added to the
 * comparison, the keys, the flags and the conversion together.
 */
#include "devices/NVTSNorvaneMicHardwareSettings.h"

#include "mixer-config/model/NVTSMicrophoneSettings.h"

#include <cstring>

namespace {

// Exact, with no tolerance: the smallest change in a reading counts as a change, and a record
// holding a NaN differs even from itself.
bool SameDouble(double a, double b)
{
    return a == b;  // false for a NaN on either side
}

// Taking references to arrays of three lets the compiler refuse a colour of another length, which
// a plain pointer would let through to the memcmp.
bool SameColor(const uint8_t (&a)[3], const uint8_t (&b)[3])
{
    return std::memcmp(a, b, 3) == 0;
}

NVTSMicrophoneColor ToColor(const uint8_t (&rgb)[3])
{
    // Left uninitialised because the call below fills all three entries.
    int color[3];
    NVTSNorvaneMicHardwareSettings::colorSettingFromDeviceRGB(rgb, color);
    return NVTSMicrophoneColor{color[0], color[1], color[2]};
}

}  // namespace

bool NVTSNorvaneMicHardwareSettings::operator==(const NVTSNorvaneMicHardwareSettings& o) const
{
    // Compared member by member, since a memcmp over the whole record would also compare padding
    // bytes and would tell 0.0 from -0.0.
    return SameDouble(mGain, o.mGain) && SameDouble(mOutputVolume, o.mOutputVolume) &&
           SameDouble(mDirectMonitorVolume, o.mDirectMonitorVolume) && SameDouble(mPolarization, o.mPolarization) &&
           mLowCut == o.mLowCut && mXLRLowCutType == o.mXLRLowCutType && mPeakveil == o.mPeakveil &&
           mMute == o.mMute && mGainLock == o.mGainLock && mLedFlipped == o.mLedFlipped &&
           mDialFunction == o.mDialFunction && mPhantomPower == o.mPhantomPower &&
           mGainReductionLED == o.mGainReductionLED && mHeadphoneLowImpedance == o.mHeadphoneLowImpedance &&
           mLedBrightness == o.mLedBrightness && mFirmwareIsWritingFlash == o.mFirmwareIsWritingFlash &&
           SameColor(mGeneralColor, o.mGeneralColor) && SameColor(mMuteColor, o.mMuteColor) &&
           SameColor(mGainReductionColor, o.mGainReductionColor);
}

const std::vector<std::string>& NVTSNorvaneMicHardwareSettings::allKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> keys = {
        "Microphone Gain",         "Microphone Output Volume", "Microphone DirectMonitor Volume",
        "Microphone Polarization", "Microphone LowCut",        "XLR Low Cut Type",
        "Microphone Peakveil",     "Microphone Mute",          "Microphone GainLock",
        "Microphone Led Flipped",  "Microphone Dial Function", "Microphone Phantom Power",
        "XLR Gain Reduction LED",  "XLR Headphone Impedance",  "XLR General Color",
        "XLR Mute Color",          "XLR Gain Reduction Color", "Microphone LED Brightness",
        "Firmware is writing flash"};
    return keys;
}

std::vector<std::string> NVTSNorvaneMicHardwareSettings::changedKeys(const NVTSNorvaneMicHardwareSettings& p) const
{
    // Must follow the order of allKeys. If only gain and mute changed, entries 0 and 7 are true
    // and the result is "Microphone Gain", "Microphone Mute".
    const bool differs[] = {
        !SameDouble(mGain, p.mGain),
        !SameDouble(mOutputVolume, p.mOutputVolume),
        !SameDouble(mDirectMonitorVolume, p.mDirectMonitorVolume),
        !SameDouble(mPolarization, p.mPolarization),
        mLowCut != p.mLowCut,
        mXLRLowCutType != p.mXLRLowCutType,
        mPeakveil != p.mPeakveil,
        mMute != p.mMute,
        mGainLock != p.mGainLock,
        mLedFlipped != p.mLedFlipped,
        mDialFunction != p.mDialFunction,
        mPhantomPower != p.mPhantomPower,
        mGainReductionLED != p.mGainReductionLED,
        mHeadphoneLowImpedance != p.mHeadphoneLowImpedance,
        !SameColor(mGeneralColor, p.mGeneralColor),
        !SameColor(mMuteColor, p.mMuteColor),
        !SameColor(mGainReductionColor, p.mGainReductionColor),
        mLedBrightness != p.mLedBrightness,
        mFirmwareIsWritingFlash != p.mFirmwareIsWritingFlash,
    };
    const auto& keys = allKeys();
    std::vector<std::string> changed;
    // The key count bounds the loop, so a key added without its flag would read past the end of
    // differs.
    for (size_t i = 0; i < keys.size(); ++i)
        if (differs[i])
            changed.push_back(keys[i]);
    return changed;
}

std::shared_ptr<NVTSMicrophoneSettings> NVTSNorvaneMicHardwareSettings::GetMicrophoneSettings() const
{
    auto s = std::make_shared<NVTSMicrophoneSettings>();
    s->mGain = mGain;
    s->mOutputVolume = mOutputVolume;
    s->mDirectMonitorVolume = mDirectMonitorVolume;
    s->mPolarization = mPolarization;
    s->mLowCut = mLowCut;
    s->mXLRLowCutType = mXLRLowCutType;
    s->mPeakveil = mPeakveil;
    s->mMute = mMute;
    s->mGainLock = mGainLock;
    s->mLedFlipped = mLedFlipped;
    s->mDialFunction = mDialFunction;
    s->mPhantomPower = mPhantomPower;
    s->mGainReductionLED = mGainReductionLED;
    s->mHeadphoneLowImpedance = mHeadphoneLowImpedance;
    // The record holds device bytes while the configuration holds int components, so the colours
    // go through ToColor instead of plain assignment.
    s->mGeneralColor = ToColor(mGeneralColor);
    s->mMuteColor = ToColor(mMuteColor);
    s->mGainReductionColor = ToColor(mGainReductionColor);
    s->mLedBrightness = mLedBrightness;
    s->mFirmwareIsWritingFlash = mFirmwareIsWritingFlash;
    s->mOutputMute = false;
    s->mAllLEDOff = false;
    return s;
}

bool NVTSNorvaneMicHardwareSettings::colorSettingFromDeviceRGB(const uint8_t* rgb, int (&color)[3])
{
    // Widens each byte without scaling, so 255, 55, 0 stays 255, 55, 0; rgb must point at three
    // readable bytes.
    for (int i = 0; i < 3; ++i)
        color[i] = rgb[i];
    return true;
}
