// One connected USB microphone or XLR interface of ours (vendor 0x4E56), independent of the
// platform: the model from the product id, the device's settings as the raw byte image its
// firmware uses (standard 16 bytes, Mini 19, pro 13, XLR 29 or 34), typed getters and setters
// over those bytes with their normalisation to 0..1, the model's optional settings, and reads
// and writes of the image through the two transfers the platform class supplies.
//
// Threads: the settings reader's polling queue and the settings writer on the GUI thread share
// an object. Every whole-image operation (reads, writes, restores, OpenInterface, adoption)
// holds the settings lock; a caller that fills the image through setters and then writes it,
// or reads it and then reads the getters, holds GetSettingsLock() around both steps. The lock
// is taken before the platform's transfer mutex, never after it.
#pragma once

#include "device-support/NVAVDeviceID1.h"
#include "device-support/NVAVResult.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NVAVSlowLog;

class NVTSUSBMicrophoneBase {
public:
    static constexpr uint16_t kNorvaneVendorID = 20054;

    NVTSUSBMicrophoneBase(const NVAVDeviceID1& deviceID, std::string serialNumber, int64_t firmwareVersion,
                          std::shared_ptr<NVAVSlowLog> slowLog);
    virtual ~NVTSUSBMicrophoneBase();
    NVTSUSBMicrophoneBase(const NVTSUSBMicrophoneBase&) = delete;
    NVTSUSBMicrophoneBase& operator=(const NVTSUSBMicrophoneBase&) = delete;

    // Reads the device's settings into the image (the stored ones while an XLR device has all
    // LEDs off). -5 when not connected, -12 when not every byte arrived (the image stays).
    virtual NVAVResult ReadMicrophoneConfiguration(int& bytesRead);
    // Writes the image, live or to be kept over a power cycle. A persistent write of the image
    // last stored on the device is skipped with OkNoDataChanged. -5 when not connected, -12
    // when the transfer failed or was short.
    virtual NVAVResult WriteMicrophoneConfiguration(bool persist);
    // Cirro Interface: makes its stored settings live (stored read, live write).
    virtual NVAVResult RestoreXLRConfigrationFromHardware();
    // Cirro Mini: takes the LED brightness the device holds into the image.
    virtual NVAVResult RestoreCirroMiniBrightnessFromHardware();
    virtual bool IsMicrophoneConnected() = 0;

    // Normalised setters clamp to 0..1 and ignore NaN.
    virtual int16_t GetMicrophoneGainRaw();
    virtual double GetMicrophoneGain();
    virtual void SetMicrophoneGain(double gain);
    virtual bool GetMicrophoneMute();
    virtual void SetMicrophoneMute(bool mute);
    virtual int16_t GetMicrophoneVolumeRaw();
    virtual double GetMicrophoneOutputVolume();
    virtual void SetMicrophoneOutputVolume(double volume);
    virtual bool GetMicrophoneOutputMute();
    virtual void SetMicrophoneOutputMute(bool mute);
    virtual bool HasMicrophoneDirectMonitor();
    virtual double GetMicrophoneDirectMonitorVolume();
    virtual void SetMicrophoneDirectMonitorVolume(double volume);
    virtual bool HasMicrophonePeakveil();
    virtual bool GetMicrophonePeakveil();
    virtual void SetMicrophonePeakveil(bool on);
    virtual bool HasMicrophoneLowCut();
    virtual bool GetMicrophoneLowCut();
    virtual void SetMicrophoneLowCut(bool on);
    virtual bool HasMicrophonePolarization();
    virtual double GetMicrophonePolarization();
    virtual void SetMicrophonePolarization(double polarization);
    virtual bool HasMicrophoneVolumeSelect();
    virtual uint8_t GetMicrophoneVolumeSelect();  // the dial function
    virtual void SetMicrophoneVolumeSelect(uint8_t function);
    virtual bool GetMicrophoneAllLEDOff();
    virtual void SetMicrophoneAllLEDOff(bool off);
    virtual bool HasMicrophoneGainLock();
    virtual bool GetMicrophoneGainLock();
    virtual void SetMicrophoneGainLock(bool locked);
    virtual bool HasMicrophoneLEDFlip();
    virtual bool GetMicrophoneLEDFlip();
    virtual void SetMicrophoneLEDFlip(bool flipped);
    virtual bool HasMicrophoneLEDColorXLR();
    // The colour getters leave their arguments alone when the model or firmware lacks them.
    virtual void GetMicrophoneLEDColorGeneralXLR(uint8_t& red, uint8_t& green, uint8_t& blue);
    virtual void SetMicrophoneLEDColorGeneralXLR(uint8_t red, uint8_t green, uint8_t blue);
    virtual void GetMicrophoneLEDColorMuteXLR(uint8_t& red, uint8_t& green, uint8_t& blue);
    virtual void SetMicrophoneLEDColorMuteXLR(uint8_t red, uint8_t green, uint8_t blue);
    virtual void GetMicrophoneLEDColorGrXLR(uint8_t& red, uint8_t& green, uint8_t& blue);
    virtual void SetMicrophoneLEDColorGrXLR(uint8_t red, uint8_t green, uint8_t blue);
    virtual bool HasMicrophonePhantomPower();
    virtual bool GetMicrophonePhantomPower();
    virtual void SetMicrophonePhantomPower(bool on);
    virtual bool HasMicrophoneLowCutXLR();
    virtual int GetMicrophoneLowCutXLR();  // 0 off, 1 or 2 the type
    virtual void SetMicrophoneLowCutXLR(int type);
    virtual bool HasGainReductionLed();
    virtual bool GetGainReductionLedEnabled();
    virtual void SetGainReductionLed(bool on);
    virtual bool HasHeadphoneLowImpedance();
    virtual bool GetHeadphoneLowImpedance();
    virtual void SetHeadphoneLowImpedance(bool low);
    virtual bool HasLedBrightness();
    virtual int GetLedBrightness();
    virtual void SetLedBrightness(int brightness);
    virtual bool GetFirmWareIsWritingFlash();
    virtual std::vector<int> GetSupportedSampleRates();
    virtual int GetMicrophoneSampleRate();
    virtual void SetMicrophoneSampleRate(int rate);
    virtual bool GetInitialSettingsWritten();
    virtual void SetInitialSettingsWritten(bool written);

    // The platform's transfers: bytes moved, 0 or negative on failure. selector 0 live, 2 stored.
    virtual int32_t RetrieveConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3) = 0;
    virtual int32_t TransferConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3) = 0;

    // Models (all false for another vendor).
    bool IsCirroSoloMic() const;
    bool IsCirroStudioMic() const;
    bool IsProMic() const;
    bool IsCirroInterface() const;  // the whole XLR family, the Hub included
    bool IsCirroHub() const;
    bool IsCirroMini() const;
    bool IsCirroCast() const;
    bool IsDFUInterface() const;
    static bool IsCirroDeviceID(NVAVDeviceID1 id);
    static bool IsCirroDeviceID_DFU(NVAVDeviceID1 id);
    static bool IsCirroDeviceID_Mk2(NVAVDeviceID1 id);

    std::string GetMicrophoneModelName() const;
    void LogFirmwareVersion() const;
    bool HasFirmwareVersion_1_1_OrLater() const;
    bool HasFirmwareVersionXLR_1_3_OrLater() const;

    uint8_t* GetSettingsBuffer();
    uint32_t GetSettingsSize() const;

    // One request each, into or from the given buffer; the buffer changes only when every byte arrived.
    NVAVResult ReadMicrophoneConfiguration(uint8_t* buffer, uint32_t size, int& bytesRead, bool stored);
    NVAVResult WriteMicrophoneConfiguration(uint8_t* buffer, uint32_t size, bool persist);

    int16_t GetGainMin() const { return 0; }
    int16_t GetGainMax() const;
    int16_t GetOutVolumeMin() const { return -15360; }
    int16_t GetOutVolumeMax() const { return 0; }
    int16_t GetDirectMonitorMin() const { return 0; }
    int16_t GetDirectMonitorMax() const { return 25600; }
    static float GetValueNormalized(int16_t min, int16_t max, int16_t value);
    static int16_t GetValueFromNormalized(int16_t min, int16_t max, float x);

    const NVAVDeviceID1& GetDeviceID() const { return deviceID; }
    const std::string& GetSerialNumber() const { return serialNumber; }
    int64_t GetFirmwareVersion() const { return firmwareVersion; }

    // Held around filling and writing, or reading and getting, the image.
    std::recursive_mutex& GetSettingsLock() { return settingsLock; }
    // Takes over the images and flags of the object this one replaces (the same device listed
    // again), so that kept bytes read from the device are never sent back as zeros.
    void AdoptSettingsState(NVTSUSBMicrophoneBase& previous);

protected:
    enum class Layout { Standard, Mini, Pro, XLR };
    Layout GetLayout() const;
    bool IsNorvane() const { return deviceID.vendorID == kNorvaneVendorID; }
    uint16_t ProductID() const { return deviceID.productID; }

    uint8_t standardSettings[16] = {};
    uint8_t miniSettings[19] = {};
    uint8_t proSettings[13] = {};
    uint8_t xlrSettings[34] = {};
    bool xlrAllLEDsOff = false;
    bool storedSettingsWritten = false;
    NVAVDeviceID1 deviceID;
    int64_t firmwareVersion;
    bool usesMemRequest3;
    bool initialSettingsWritten;
    std::shared_ptr<NVAVSlowLog> slowLog;
    std::string serialNumber;

private:
    int16_t ReadInt16(const uint8_t* image, int at) const;
    void WriteInt16(uint8_t* image, int at, int16_t value);
    int OutputVolumeOffset() const;
    int DirectMonitorOffset() const;
    bool SoloOrStudioWithFirmware_1_1() const;

    std::vector<uint8_t> lastStoredImage;  // the image last stored on the device by this program
    std::recursive_mutex settingsLock;
};
