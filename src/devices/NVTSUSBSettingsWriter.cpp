/*
 * Carries one settings record to one microphone with a single write. The microphone is looked up
 * through the USB observer on every call, so no pointer to it is kept between calls, and a missing
 * observer acts like an unknown id. The setters fill the microphone's image under its settings
 * lock, and the write at the end sends the image as a whole.
 */
#include "devices/NVTSUSBSettingsWriter.h"

#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBMicrophone.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "portable-core/log/DebugPrint.h"

#include <mutex>

NPL_DBG_MODULE("NVTSUSBSettingsWriter");

NVTSUSBSettingsWriter::NVTSUSBSettingsWriter(std::shared_ptr<NVTSDeviceObserverUSB> usbObserver)
    : mUSBObserver(std::move(usbObserver))
{
}

NVTSUSBSettingsWriter::~NVTSUSBSettingsWriter() = default;

bool NVTSUSBSettingsWriter::deviceRGBFromColorSetting(const NVTSMicrophoneColor& color, uint8_t (&rgb)[3])
{
    if (!color.IsValid())
        return false;
    // Narrowed only after the range check, since 256 would otherwise turn into 0 and give a
    // different colour.
    rgb[0] = uint8_t(color.red);
    rgb[1] = uint8_t(color.green);
    rgb[2] = uint8_t(color.blue);
    return true;
}

bool NVTSUSBSettingsWriter::WriteMicrophoneSettingsToUSBDevice(const std::string& deviceID,
                                                               std::shared_ptr<NVTSMicrophoneSettings> settings,
                                                               bool stored)
{
    // Looked up before the settings lock is taken: the observer's rebuilds take a microphone's
    // settings lock under the device-list mutex.
    auto microphone = mUSBObserver ? mUSBObserver->GetMicrophoneInterfaceWithHardwareID(deviceID) : nullptr;
    if (!microphone || !settings)
        return false;
    const NVTSMicrophoneSettings& s = *settings;

    // The write below takes this lock again on the same thread, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(microphone->GetSettingsLock());
    microphone->SetMicrophoneGain(s.mGain);
    microphone->SetMicrophoneMute(s.mMute);
    microphone->SetMicrophoneLowCut(s.mLowCut);
    microphone->SetMicrophonePeakveil(s.mPeakveil);
    microphone->SetMicrophoneOutputMute(s.mOutputMute);
    microphone->SetMicrophoneOutputVolume(s.mOutputVolume);
    microphone->SetMicrophoneDirectMonitorVolume(s.mDirectMonitorVolume);
    microphone->SetMicrophonePolarization(s.mPolarization);
    microphone->SetMicrophoneGainLock(s.mGainLock);
    microphone->SetMicrophoneLEDFlip(s.mLedFlipped);
    // Only the low byte is kept: 258 becomes 2.
    microphone->SetMicrophoneVolumeSelect(uint8_t(s.mDialFunction & 0xFF));
    microphone->SetMicrophonePhantomPower(s.mPhantomPower);
    microphone->SetGainReductionLed(s.mGainReductionLED);
    microphone->SetHeadphoneLowImpedance(s.mHeadphoneLowImpedance);
    microphone->SetLedBrightness(s.mLedBrightness);
    microphone->SetMicrophoneLowCutXLR(s.mXLRLowCutType);
    // A colour out of range keeps what the image holds (the device's, from the last read).
    uint8_t rgb[3];
    // The three colours share one buffer. A rejected colour skips its setter, so bytes left over
    // from the colour before never take its place.
    if (deviceRGBFromColorSetting(s.mGainReductionColor, rgb))
        microphone->SetMicrophoneLEDColorGrXLR(rgb[0], rgb[1], rgb[2]);
    if (deviceRGBFromColorSetting(s.mGeneralColor, rgb))
        microphone->SetMicrophoneLEDColorGeneralXLR(rgb[0], rgb[1], rgb[2]);
    if (deviceRGBFromColorSetting(s.mMuteColor, rgb))
        microphone->SetMicrophoneLEDColorMuteXLR(rgb[0], rgb[1], rgb[2]);
    // Last: switching off clears the colours just set; switching on takes the device's kept colours.
    microphone->SetMicrophoneAllLEDOff(s.mAllLEDOff);

    // After a failure the new values stay in the image until the next successful read replaces
    // them with the device's own.
    const NVAVResult result = microphone->WriteMicrophoneConfiguration(stored);
    if (!result.Succeeded())
        NPL_DBG("write of settings to <%s> failed", deviceID.c_str());
    return result.Succeeded();
}

void NVTSUSBSettingsWriter::SetSampleRate(const std::string& deviceID, unsigned int sampleRate)
{
    // An id without a microphone is passed over silently; the caller gets no result that would
    // tell.
    if (auto microphone = mUSBObserver ? mUSBObserver->GetMicrophoneInterfaceWithHardwareID(deviceID) : nullptr)
        microphone->SetMicrophoneSampleRate(int(sampleRate));
}

bool NVTSUSBSettingsWriter::HaveInitialSettingsBeenWritten(const std::string& deviceID)
{
    auto microphone = mUSBObserver ? mUSBObserver->GetMicrophoneInterfaceWithHardwareID(deviceID) : nullptr;
    // False covers two cases the caller cannot tell apart: no microphone, or one whose flag is not
    // set.
    return microphone && microphone->GetInitialSettingsWritten();
}
