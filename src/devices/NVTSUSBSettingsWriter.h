// Writes a channel's microphone settings to our USB microphone with that hardware id: every
// setting goes into the microphone object's image through its typed setters (each setter
// decides by model and firmware whether and where the value is kept), then the image is sent,
// live or to be kept over a power cycle.
//
// Threads: GUI thread. The settings reader polls the same microphone objects on its own queue;
// a write holds the microphone's settings lock from the first setter to the end of the
// transfer, so a poll never replaces values between the fill and the write.
#pragma once

#include "devices/NVTSMicrophoneSettingsWriter.h"

#include <cstdint>
#include <memory>
#include <string>

class NVTSDeviceObserverUSB;
struct NVTSMicrophoneColor;

class NVTSUSBSettingsWriter : public NVTSMicrophoneSettingsWriter {
public:
    explicit NVTSUSBSettingsWriter(std::shared_ptr<NVTSDeviceObserverUSB> usbObserver);
    virtual ~NVTSUSBSettingsWriter();

    // True when the final write succeeded (an unchanged stored image counts); false when no
    // microphone has the hardware id or the write failed.
    bool WriteMicrophoneSettingsToUSBDevice(const std::string& deviceID, std::shared_ptr<NVTSMicrophoneSettings> settings,
                                            bool stored) override;
    void SetSampleRate(const std::string& deviceID, unsigned int sampleRate) override;
    // False when no microphone has the hardware id.
    bool HaveInitialSettingsBeenWritten(const std::string& deviceID) override;

    // True with the three bytes set when every component lies in 0..255; the output is left
    // alone otherwise.
    static bool deviceRGBFromColorSetting(const NVTSMicrophoneColor& color, uint8_t (&rgb)[3]);

private:
    std::shared_ptr<NVTSDeviceObserverUSB> mUSBObserver;
};
