/*
 * Keeps a device's settings as a byte image in memory and translates between its bytes and the
 * values callers use, such as gains and volumes from 0 to 1. Product id and firmware pick the
 * layout, which decides the buffer, the transfer size and the offsets. Setters leave the device as
 * it is until WriteMicrophoneConfiguration sends the whole image, live or stored;
 * ReadMicrophoneConfiguration refreshes the image. The bytes travel through RetrieveConfiguration
 * and TransferConfiguration, which a derived class supplies. Transfers run under a recursive
 * settings lock, since they call one another.
 */
#include "devices/NVTSUSBMicrophoneBase.h"

#include "devices/NVTSBucketNormalizationService.h"
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSMicrophoneStepTables.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

NPL_DBG_MODULE("NVTSUSBMicrophoneBase");

namespace {

constexpr int64_t kFirmware_1_1 = 0x110;
constexpr int64_t kFirmware_1_3 = 0x130;

// Values from views and the control surface: NaN is no value, the rest is held to 0..1.
bool clampNormalized(double& x)
{
    // Tested first because clamp passes NaN through, and turning NaN into an integer later is
    // undefined. 1.7 becomes 1.0 and -0.2 becomes 0.0.
    if (std::isnan(x))
        return false;
    x = std::clamp(x, 0.0, 1.0);
    return true;
}

}  // namespace

NVTSUSBMicrophoneBase::NVTSUSBMicrophoneBase(const NVAVDeviceID1& id, std::string serial, int64_t firmware,
                                             std::shared_ptr<NVAVSlowLog> log)
    : deviceID(id),
      firmwareVersion(firmware),
      usesMemRequest3(id.vendorID == kNorvaneVendorID && (id.productID == 114 || id.productID == 115)),
      initialSettingsWritten(false),
      slowLog(std::move(log)),
      serialNumber(std::move(serial))
{
    // Interface models count as written from the start. For the others the flag is set by the
    // first full transfer, which lets a Mini notice its first write.
    initialSettingsWritten = IsCirroInterface();
    LogFirmwareVersion();
}

NVTSUSBMicrophoneBase::~NVTSUSBMicrophoneBase() = default;

// ---- models ----

bool NVTSUSBMicrophoneBase::IsCirroSoloMic() const { return IsNorvane() && (ProductID() == 110 || ProductID() == 111); }
bool NVTSUSBMicrophoneBase::IsCirroStudioMic() const { return IsNorvane() && (ProductID() == 112 || ProductID() == 113); }
bool NVTSUSBMicrophoneBase::IsProMic() const { return IsNorvane() && (ProductID() == 114 || ProductID() == 115); }
bool NVTSUSBMicrophoneBase::IsCirroInterface() const
{
    return IsNorvane() && (ProductID() == 125 || ProductID() == 166 || ProductID() == 167);
}
bool NVTSUSBMicrophoneBase::IsCirroHub() const { return IsNorvane() && (ProductID() == 166 || ProductID() == 167); }
bool NVTSUSBMicrophoneBase::IsCirroMini() const { return IsNorvane() && ProductID() == 152; }
bool NVTSUSBMicrophoneBase::IsCirroCast() const { return IsNorvane() && ProductID() == 151; }
bool NVTSUSBMicrophoneBase::IsDFUInterface() const
{
    // Some of these ids also pass a model test: 111 counts as a Solo and 167 as a hub. A model
    // test alone therefore does not tell whether a device takes settings requests.
    const uint16_t p = ProductID();
    return IsNorvane() && (p == 111 || p == 113 || p == 115 || p == 126 || p == 167);
}

bool NVTSUSBMicrophoneBase::IsCirroDeviceID(NVAVDeviceID1 id)
{
    const uint16_t p = id.productID;
    return id.vendorID == kNorvaneVendorID &&
           (p == 110 || p == 112 || p == 114 || p == 125 || p == 151 || p == 152 || p == 166);
}

bool NVTSUSBMicrophoneBase::IsCirroDeviceID_DFU(NVAVDeviceID1 id)
{
    const uint16_t p = id.productID;
    return id.vendorID == kNorvaneVendorID && (p == 111 || p == 113 || p == 115 || p == 126 || p == 167);
}

bool NVTSUSBMicrophoneBase::IsCirroDeviceID_Mk2(NVAVDeviceID1 id)
{
    const uint16_t p = id.productID;
    return id.vendorID == kNorvaneVendorID &&
           (p == 180 || p == 181 || p == 182 || p == 183 || p == 199 || p == 200 || p == 202 || p == 203);
}

std::string NVTSUSBMicrophoneBase::GetMicrophoneModelName() const
{
    switch (ProductID()) {
    case 110:
    case 111:
        return "Cirro Solo";
    case 112:
    case 113:
        return "Cirro Studio";
    case 125:
    case 126:
        return "Cirro Interface";
    case 151:
        return "Cirro Cast";
    case 152:
        return "Cirro Mini";
    case 166:
        return "Cirro Hub";
    default:
        return "Unknown";
    }
}

void NVTSUSBMicrophoneBase::LogFirmwareVersion() const
{
    const NVTSFirmwareVersion version(firmwareVersion);
    if (version.IsKnown())
        NPL_INF("Found Norvane Cirro device: type: \"%s\"; serial number: \"%s\"; firmware version: %s",
                GetMicrophoneModelName().c_str(), serialNumber.c_str(), version.ToString().c_str());
    else
        NPL_INF("Found Norvane Cirro device: type: \"%s\"; serial number: \"%s\"; firmware version invalid, raw number = %lld",
                GetMicrophoneModelName().c_str(), serialNumber.c_str(), (long long)firmwareVersion);
}

// Versions are compared as raw numbers, so 0x112 passes and anything below 0x110, zero included,
// counts as older.
bool NVTSUSBMicrophoneBase::HasFirmwareVersion_1_1_OrLater() const { return firmwareVersion >= kFirmware_1_1; }
bool NVTSUSBMicrophoneBase::HasFirmwareVersionXLR_1_3_OrLater() const { return firmwareVersion >= kFirmware_1_3; }

bool NVTSUSBMicrophoneBase::SoloOrStudioWithFirmware_1_1() const
{
    return (IsCirroSoloMic() || IsCirroStudioMic()) && HasFirmwareVersion_1_1_OrLater();
}

// ---- layout ----

NVTSUSBMicrophoneBase::Layout NVTSUSBMicrophoneBase::GetLayout() const
{
    // Product ids only mean something together with the vendor; without this test another vendor's
    // 125 would get the interface layout.
    if (!IsNorvane())
        return Layout::Standard;
    switch (ProductID()) {
    case 114:
    case 115:
        return Layout::Pro;
    case 125:
    case 166:
    case 167:
        return Layout::XLR;
    case 152:
        return Layout::Mini;
    default:
        return Layout::Standard;
    }
}

uint8_t* NVTSUSBMicrophoneBase::GetSettingsBuffer()
{
    switch (GetLayout()) {
    case Layout::Pro:
        return proSettings;
    case Layout::XLR:
        return xlrSettings;
    case Layout::Mini:
        return miniSettings;
    case Layout::Standard:
        break;
    }
    return standardSettings;
}

// Each size ends just after the last byte in use: polarization at 12 for Pro, gain lock at 15 for
// Standard, the flash flag at 18 for Mini. Interfaces use 29 bytes, up to the gain lock at 28, and
// from firmware 0x130 also bytes 29 to 33. A read must return exactly this many bytes to be
// accepted.
uint32_t NVTSUSBMicrophoneBase::GetSettingsSize() const
{
    switch (GetLayout()) {
    case Layout::Pro:
        return 13;
    case Layout::XLR:
        return HasFirmwareVersionXLR_1_3_OrLater() ? 34 : 29;
    case Layout::Mini:
        return 19;
    case Layout::Standard:
        break;
    }
    return 16;
}

// Low byte first: 00 28 reads as 0x2800, which is 10240, and 00 C4 as 0xC400, which is -15360 once
// signed. Both at and at + 1 must lie within the image.
int16_t NVTSUSBMicrophoneBase::ReadInt16(const uint8_t* image, int at) const
{
    return int16_t(uint16_t(image[at]) | uint16_t(image[at + 1]) << 8);
}

void NVTSUSBMicrophoneBase::WriteInt16(uint8_t* image, int at, int16_t value)
{
    image[at] = uint8_t(uint16_t(value) & 0xFF);
    image[at + 1] = uint8_t(uint16_t(value) >> 8);
}

// The interface image has two extra bytes before the volume, phantom power at 6 and the second low
// cut at 8. Hence volume, output mute and direct monitor start at 9, 11 and 12 there, and at 7, 9
// and 10 elsewhere.
int NVTSUSBMicrophoneBase::OutputVolumeOffset() const { return GetLayout() == Layout::XLR ? 9 : 7; }
int NVTSUSBMicrophoneBase::DirectMonitorOffset() const { return GetLayout() == Layout::XLR ? 12 : 10; }

int16_t NVTSUSBMicrophoneBase::GetGainMax() const
{
    if (IsCirroInterface())
        return 19200;
    if (IsCirroMini())
        return 7680;
    return 10240;
}

float NVTSUSBMicrophoneBase::GetValueNormalized(int16_t min, int16_t max, int16_t value)
{
    return float(value - min) / float(max - min);
}

// Inverse of GetValueNormalized, with the fraction of the distance cut off: 0.75 between -100 and
// 100 gives -100 + 150 = 50. x is not limited here, so the caller must keep it within 0 to 1.
int16_t NVTSUSBMicrophoneBase::GetValueFromNormalized(int16_t min, int16_t max, float x)
{
    return int16_t(min + int(std::trunc(float(max - min) * x)));
}

// ---- transfers ----

NVAVResult NVTSUSBMicrophoneBase::ReadMicrophoneConfiguration(uint8_t* buffer, uint32_t size, int& bytesRead,
                                                              bool stored)
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    bytesRead = 0;
    if (!IsMicrophoneConnected())
        return NVAVResult::ErrNotInitialized;
    // The request lands in a buffer of its own: a short or failed read leaves the image alone.
    uint8_t received[64] = {};
    if (buffer == nullptr || size == 0 || size > sizeof received)
        return NVAVResult::ErrInvalidParameter;
    const int32_t n = RetrieveConfiguration(received, size, stored ? 2 : 0, usesMemRequest3);
    bytesRead = std::max(n, 0);
    NVAVResult result = NVAVResult::Ok;
    // Only a complete answer counts: 28 bytes of a 29-byte image give ErrNoData, bytesRead 28 and
    // an untouched buffer.
    if (n != int32_t(size))
        result = NVAVResult::ErrNoData;
    else
        std::memcpy(buffer, received, size);
    result.LogError("ReadMicrophoneConfiguration");
    return result;
}

NVAVResult NVTSUSBMicrophoneBase::WriteMicrophoneConfiguration(uint8_t* buffer, uint32_t size, bool persist)
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    if (!IsMicrophoneConnected())
        return NVAVResult::ErrNotInitialized;
    const int32_t n = TransferConfiguration(buffer, size, persist ? 2 : 0, usesMemRequest3);
    NVAVResult result = NVAVResult::ErrNoData;
    // A size of 0 would match a failed request that returns 0, so it does not count as success.
    // lastStoredImage follows only complete persistent transfers, which makes it a record of what
    // the device was last told to keep.
    if (n == int32_t(size) && size > 0) {
        initialSettingsWritten = true;
        result = NVAVResult::Ok;
        if (persist)
            lastStoredImage.assign(buffer, buffer + size);
    }
    result.LogError("SetMicrophoneSettings");
    return result;
}

NVAVResult NVTSUSBMicrophoneBase::ReadMicrophoneConfiguration(int& bytesRead)
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    if (!IsMicrophoneConnected())
        return NVAVResult::ErrNotInitialized;
    // With an interface's LEDs off the live colours are the cleared ones, so the stored image is
    // read instead.
    return ReadMicrophoneConfiguration(GetSettingsBuffer(), GetSettingsSize(), bytesRead,
                                       IsCirroInterface() && xlrAllLEDsOff);
}

NVAVResult NVTSUSBMicrophoneBase::WriteMicrophoneConfiguration(bool persist)
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    NVAVResult result = NVAVResult::Ok;
    bool stored = false;  // a persistent transfer reached the device
    if (!IsMicrophoneConnected()) {
        result = NVAVResult::ErrNotInitialized;
    } else {
        uint8_t* image = GetSettingsBuffer();
        const uint32_t size = GetSettingsSize();
        const bool liveOnly = IsCirroInterface() && xlrAllLEDsOff;
        // storedSettingsWritten holds only while the last write through this method was a
        // successful persistent one. Storing A, sending B live and storing A again therefore sends
        // the second A, although it equals lastStoredImage.
        if (persist && !liveOnly && storedSettingsWritten) {
            // Skipped only when the device already keeps exactly this image.
            std::vector<uint8_t> wanted(image, image + size);
            // The Mini's flash flag is zeroed before storing, so it is zeroed in the copy too; a
            // flag read back as 1 would otherwise make equal images differ.
            if (IsCirroMini())
                wanted[18] = 0;
            if (wanted == lastStoredImage)
                return NVAVResult::OkNoDataChanged;
        }
        if (liveOnly) {
            // Cleared colours never become the stored settings.
            result = WriteMicrophoneConfiguration(image, size, false);
        } else if (IsCirroMini()) {
            // Before the first write the image may not hold the device's brightness, so those
            // bytes are fetched to keep the write from changing it. The live transfer sets the
            // initial flag if it succeeds; after a failure the next call repeats this step. The
            // result returned is that of the transfer below.
            if (!GetInitialSettingsWritten()) {
                RestoreCirroMiniBrightnessFromHardware();
                WriteMicrophoneConfiguration(image, size, false);
            }
            if (persist)
                miniSettings[18] = 0;
            result = WriteMicrophoneConfiguration(image, size, persist);
            stored = persist && result.Succeeded();
        } else {
            result = WriteMicrophoneConfiguration(image, size, persist);
            stored = persist && result.Succeeded();
        }
    }
    storedSettingsWritten = stored;
    result.LogError("WriteMicrophoneConfiguration");
    return result;
}

NVAVResult NVTSUSBMicrophoneBase::RestoreXLRConfigrationFromHardware()
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    if (!IsMicrophoneConnected() || !IsNorvane() || ProductID() != 125)
        return NVAVResult::ErrNotInitialized;
    int bytesRead = 0;
    NVAVResult result = ReadMicrophoneConfiguration(xlrSettings, GetSettingsSize(), bytesRead, true);
    // A failed read leaves the image as it was and sends nothing. The write is live, so the
    // device's stored copy stays untouched.
    if (result.Succeeded())
        result = WriteMicrophoneConfiguration(false);
    result.LogError("RestoreXLRConfigrationFromHardware");
    return result;
}

NVAVResult NVTSUSBMicrophoneBase::RestoreCirroMiniBrightnessFromHardware()
{
    std::lock_guard<std::recursive_mutex> lock(settingsLock);
    if (!IsMicrophoneConnected() || !IsCirroMini())
        return NVAVResult::ErrNotInitialized;
    // Read into a local array because only the two brightness bytes are wanted; reading into
    // miniSettings would replace settings made but not yet written.
    uint8_t live[19] = {};
    int bytesRead = 0;
    NVAVResult result = ReadMicrophoneConfiguration(live, sizeof live, bytesRead, false);
    if (result == NVAVResult::Ok) {
        miniSettings[16] = live[16];
        miniSettings[17] = live[17];
    }
    result.LogError("RestoreCirroMiniBrightnessFromHardware");
    return result;
}

// Hands the settings of one object to another, while device id, serial number and firmware version
// stay the receiver's own. All four images are copied whatever the layout. storedSettingsWritten
// and lastStoredImage must travel together, since the check for an unchanged image relies on both.
void NVTSUSBMicrophoneBase::AdoptSettingsState(NVTSUSBMicrophoneBase& previous)
{
    // memcpy needs separate source and destination, so adopting from itself must stop here.
    if (&previous == this)
        return;
    // scoped_lock takes both locks without deadlock even when two threads adopt in opposite
    // directions.
    std::scoped_lock lock(settingsLock, previous.settingsLock);
    std::memcpy(standardSettings, previous.standardSettings, sizeof standardSettings);
    std::memcpy(miniSettings, previous.miniSettings, sizeof miniSettings);
    std::memcpy(proSettings, previous.proSettings, sizeof proSettings);
    std::memcpy(xlrSettings, previous.xlrSettings, sizeof xlrSettings);
    xlrAllLEDsOff = previous.xlrAllLEDsOff;
    storedSettingsWritten = previous.storedSettingsWritten;
    initialSettingsWritten = previous.initialSettingsWritten;
    lastStoredImage = previous.lastStoredImage;
}

// ---- settings ----

int16_t NVTSUSBMicrophoneBase::GetMicrophoneGainRaw() { return ReadInt16(GetSettingsBuffer(), 0); }

double NVTSUSBMicrophoneBase::GetMicrophoneGain()
{
    return float(GetMicrophoneGainRaw()) / float(GetGainMax());
}

void NVTSUSBMicrophoneBase::SetMicrophoneGain(double gain)
{
    if (!clampNormalized(gain))
        return;
    WriteInt16(GetSettingsBuffer(), 0, int16_t(std::trunc(float(gain) * float(GetGainMax()))));
}

// Gain at 0, mute at 4 and Peakveil at 5 have the same place in all four layouts, so they need no
// offset lookup.
bool NVTSUSBMicrophoneBase::GetMicrophoneMute() { return GetSettingsBuffer()[4] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophoneMute(bool mute) { GetSettingsBuffer()[4] = mute ? 1 : 0; }

int16_t NVTSUSBMicrophoneBase::GetMicrophoneVolumeRaw() { return ReadInt16(GetSettingsBuffer(), OutputVolumeOffset()); }

double NVTSUSBMicrophoneBase::GetMicrophoneOutputVolume()
{
    const int16_t raw = GetMicrophoneVolumeRaw();
    if (IsCirroSoloMic() || IsCirroStudioMic())
        return NVTSBucketNormalizationService::GetNormalizedValueForCirro(raw);
    // Pro raw values run from -15360 at 0.0 to 0 at 1.0, so -7680 gives 0.5.
    if (IsProMic())
        return float(raw + 15360) / 15360.0f;
    if (IsCirroInterface())
        return NVTSBucketNormalizationService::GetNormalizedValueForCirroInterface(raw);
    if (IsCirroCast() || IsCirroMini()) {
        // Takes the first step at or above the raw value, which relies on the table rising. A raw
        // value beyond the last step reads as the last position.
        for (const auto& [position, value] : outputVolumeRawSteps)
            if (value >= raw)
                return position;
        return outputVolumeRawSteps.back().first;
    }
    return 0.0;
}

void NVTSUSBMicrophoneBase::SetMicrophoneOutputVolume(double volume)
{
    if (!clampNormalized(volume))
        return;
    int16_t raw = 0;
    if (IsProMic()) {
        raw = int16_t(int(std::trunc(float(volume) * 15360.0f)) - 15360);
    } else if (IsCirroInterface()) {
        raw = int16_t(std::trunc(NVTSBucketNormalizationService::GetDenormalizedValueForCirroInterface(volume)));
    } else if (IsCirroCast() || IsCirroMini()) {
        raw = int16_t(outputVolumeRawSteps.back().second);
        for (const auto& [position, value] : outputVolumeRawSteps)
            if (position >= volume) {
                raw = int16_t(value);
                break;
            }
    } else {
        // Solo, Studio and every other device: the Solo's table, in the standard image.
        raw = int16_t(std::trunc(NVTSBucketNormalizationService::GetDenormalizedValueForCirro(volume)));
    }
    WriteInt16(GetSettingsBuffer(), OutputVolumeOffset(), raw);
}

bool NVTSUSBMicrophoneBase::GetMicrophoneOutputMute() { return GetSettingsBuffer()[OutputVolumeOffset() + 2] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophoneOutputMute(bool mute) { GetSettingsBuffer()[OutputVolumeOffset() + 2] = mute ? 1 : 0; }

bool NVTSUSBMicrophoneBase::HasMicrophoneDirectMonitor() { return !IsCirroMini(); }

// This scale runs backwards: raw 25600 is 0.0, 12800 is 0.5 and 0 is 1.0. The setter mirrors it,
// so 0.25 becomes -6400 + 25600 = 19200.
double NVTSUSBMicrophoneBase::GetMicrophoneDirectMonitorVolume()
{
    return float(ReadInt16(GetSettingsBuffer(), DirectMonitorOffset()) - 25600) / -25600.0f;
}

void NVTSUSBMicrophoneBase::SetMicrophoneDirectMonitorVolume(double volume)
{
    if (!clampNormalized(volume))
        return;
    WriteInt16(GetSettingsBuffer(), DirectMonitorOffset(), int16_t(int(std::trunc(float(volume) * -25600.0f)) + 25600));
}

bool NVTSUSBMicrophoneBase::HasMicrophonePeakveil() { return !IsCirroMini(); }
bool NVTSUSBMicrophoneBase::GetMicrophonePeakveil() { return GetSettingsBuffer()[5] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophonePeakveil(bool on) { GetSettingsBuffer()[5] = on ? 1 : 0; }

bool NVTSUSBMicrophoneBase::HasMicrophoneLowCut() { return !IsCirroMini(); }
// Byte 6 is phantom power on an interface, so its low cut is at 7, the same byte that
// GetMicrophoneLowCutXLR reports as type 1. With the other offset the setter would switch phantom
// power instead.
bool NVTSUSBMicrophoneBase::GetMicrophoneLowCut() { return GetSettingsBuffer()[GetLayout() == Layout::XLR ? 7 : 6] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophoneLowCut(bool on) { GetSettingsBuffer()[GetLayout() == Layout::XLR ? 7 : 6] = on ? 1 : 0; }

bool NVTSUSBMicrophoneBase::HasMicrophonePolarization() { return IsProMic(); }
double NVTSUSBMicrophoneBase::GetMicrophonePolarization() { return IsProMic() ? proSettings[12] / 100.0f : 0.0; }
void NVTSUSBMicrophoneBase::SetMicrophonePolarization(double polarization)
{
    // Kept in whole hundredths, with the rest cut off: 0.255 is stored as 25 and reads back as
    // 0.25.
    if (IsProMic() && clampNormalized(polarization))
        proSettings[12] = uint8_t(std::trunc(float(polarization) * 100.0f));
}

bool NVTSUSBMicrophoneBase::HasMicrophoneVolumeSelect() { return IsCirroSoloMic() && HasFirmwareVersion_1_1_OrLater(); }

uint8_t NVTSUSBMicrophoneBase::GetMicrophoneVolumeSelect()
{
    if (IsCirroInterface())
        return xlrSettings[14];
    if (SoloOrStudioWithFirmware_1_1())
        return standardSettings[12];
    return 0;
}

void NVTSUSBMicrophoneBase::SetMicrophoneVolumeSelect(uint8_t function)
{
    if (SoloOrStudioWithFirmware_1_1())
        standardSettings[12] = function;
}

bool NVTSUSBMicrophoneBase::GetMicrophoneAllLEDOff()
{
    if (IsProMic())
        return false;
    if (IsCirroInterface())
        return xlrAllLEDsOff;
    return standardSettings[13] != 0;
}

// Solo and Studio have a flag byte for this, while an interface has its colours zeroed in the
// image and the state kept in xlrAllLEDsOff. The LEDs can follow only once the image is written.
// Switching on without a previous off leaves an interface's colours alone.
void NVTSUSBMicrophoneBase::SetMicrophoneAllLEDOff(bool off)
{
    if (IsProMic())
        return;
    if (IsCirroInterface()) {
        // Colours and flag change under one lock, because WriteMicrophoneConfiguration reads the
        // flag to decide whether the image may be stored.
        std::lock_guard<std::recursive_mutex> lock(settingsLock);
        if (off) {
            xlrSettings[15] = 0;
            std::fill(xlrSettings + 18, xlrSettings + 27, uint8_t(0));
            xlrAllLEDsOff = true;
        } else if (xlrAllLEDsOff) {
            // Back on: the colours the device keeps; every other setting stays as set.
            uint8_t stored[34] = {};
            int bytesRead = 0;
            if (ReadMicrophoneConfiguration(stored, GetSettingsSize(), bytesRead, true).Succeeded())
                std::memcpy(xlrSettings + 15, stored + 15, 12);
            xlrAllLEDsOff = false;
        }
        return;
    }
    if (IsCirroSoloMic() || IsCirroStudioMic())
        standardSettings[13] = off ? 1 : 0;
}

bool NVTSUSBMicrophoneBase::HasMicrophoneGainLock()
{
    if (HasFirmwareVersion_1_1_OrLater())
        return true;
    const uint16_t p = ProductID();
    return IsNorvane() && (p == 125 || p == 151 || p == 152 || p == 166 || p == 167);
}

bool NVTSUSBMicrophoneBase::GetMicrophoneGainLock()
{
    // The lock byte depends on the layout: 15 in the standard and Mini images, 28 in the interface
    // image, where it is the last byte of the shorter 29-byte transfer.
    if (SoloOrStudioWithFirmware_1_1() || IsCirroCast())
        return standardSettings[15] != 0;
    if (IsCirroInterface())
        return xlrSettings[28] != 0;
    if (IsCirroMini())
        return miniSettings[15] != 0;
    return false;
}

void NVTSUSBMicrophoneBase::SetMicrophoneGainLock(bool locked)
{
    const uint8_t v = locked ? 1 : 0;
    if (SoloOrStudioWithFirmware_1_1() || IsCirroCast())
        standardSettings[15] = v;
    else if (IsCirroInterface())
        xlrSettings[28] = v;
    else if (IsCirroMini())
        miniSettings[15] = v;
}

bool NVTSUSBMicrophoneBase::HasMicrophoneLEDFlip()
{
    return (IsCirroStudioMic() && HasFirmwareVersion_1_1_OrLater()) || IsCirroCast();
}
bool NVTSUSBMicrophoneBase::GetMicrophoneLEDFlip() { return !IsProMic() && standardSettings[14] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophoneLEDFlip(bool flipped)
{
    if (!IsProMic())
        standardSettings[14] = flipped ? 1 : 0;
}

bool NVTSUSBMicrophoneBase::HasMicrophoneLEDColorXLR() { return IsCirroInterface(); }

void NVTSUSBMicrophoneBase::GetMicrophoneLEDColorGeneralXLR(uint8_t& red, uint8_t& green, uint8_t& blue)
{
    if (!IsCirroInterface())
        return;
    // The setter gives all three triples the same colour, so the first one answers for them. On
    // other models the caller's values stay as they were.
    red = xlrSettings[18], green = xlrSettings[19], blue = xlrSettings[20];
}

void NVTSUSBMicrophoneBase::SetMicrophoneLEDColorGeneralXLR(uint8_t red, uint8_t green, uint8_t blue)
{
    if (!IsCirroInterface())
        return;
    for (int at : {18, 21, 24}) {
        xlrSettings[at] = red;
        xlrSettings[at + 1] = green;
        xlrSettings[at + 2] = blue;
    }
}

void NVTSUSBMicrophoneBase::GetMicrophoneLEDColorMuteXLR(uint8_t& red, uint8_t& green, uint8_t& blue)
{
    if (!IsCirroInterface())
        return;
    red = xlrSettings[15], green = xlrSettings[16], blue = xlrSettings[17];
}

void NVTSUSBMicrophoneBase::SetMicrophoneLEDColorMuteXLR(uint8_t red, uint8_t green, uint8_t blue)
{
    if (!IsCirroInterface())
        return;
    xlrSettings[15] = red, xlrSettings[16] = green, xlrSettings[17] = blue;
}

void NVTSUSBMicrophoneBase::GetMicrophoneLEDColorGrXLR(uint8_t& red, uint8_t& green, uint8_t& blue)
{
    // Before firmware 0x130 the transfer ends at byte 28, so bytes 29 to 31 do not come from the
    // device and the caller's values are left alone.
    if (!IsCirroInterface() || !HasFirmwareVersionXLR_1_3_OrLater())
        return;
    red = xlrSettings[29], green = xlrSettings[30], blue = xlrSettings[31];
}

void NVTSUSBMicrophoneBase::SetMicrophoneLEDColorGrXLR(uint8_t red, uint8_t green, uint8_t blue)
{
    if (!IsCirroInterface())
        return;
    xlrSettings[29] = red, xlrSettings[30] = green, xlrSettings[31] = blue;
}

bool NVTSUSBMicrophoneBase::HasMicrophonePhantomPower() { return IsCirroInterface(); }
bool NVTSUSBMicrophoneBase::GetMicrophonePhantomPower() { return IsCirroInterface() && xlrSettings[6] != 0; }
void NVTSUSBMicrophoneBase::SetMicrophonePhantomPower(bool on)
{
    if (IsCirroInterface())
        xlrSettings[6] = on ? 1 : 0;
}

bool NVTSUSBMicrophoneBase::HasMicrophoneLowCutXLR() { return IsCirroInterface(); }

int NVTSUSBMicrophoneBase::GetMicrophoneLowCutXLR()
{
    if (!IsCirroInterface())
        return 0;
    // 0 is off, 1 comes from byte 7 and 2 from byte 8; with both set, byte 7 wins.
    return xlrSettings[7] != 0 ? 1 : 2 * xlrSettings[8];
}

void NVTSUSBMicrophoneBase::SetMicrophoneLowCutXLR(int type)
{
    if (!IsCirroInterface())
        return;
    // Both bytes are cleared first so that at most one filter is on; a type other than 1 or 2
    // means off.
    xlrSettings[7] = 0;
    xlrSettings[8] = 0;
    if (type == 1)
        xlrSettings[7] = 1;
    else if (type == 2)
        xlrSettings[8] = 1;
}

bool NVTSUSBMicrophoneBase::HasGainReductionLed()
{
    return IsNorvane() && ProductID() == 125 && HasFirmwareVersionXLR_1_3_OrLater();
}

bool NVTSUSBMicrophoneBase::GetGainReductionLedEnabled()
{
    return IsCirroInterface() && HasFirmwareVersionXLR_1_3_OrLater() && xlrSettings[32] != 0;
}

void NVTSUSBMicrophoneBase::SetGainReductionLed(bool on)
{
    if (IsCirroInterface() && HasFirmwareVersionXLR_1_3_OrLater())
        xlrSettings[32] = on ? 1 : 0;
}

bool NVTSUSBMicrophoneBase::HasHeadphoneLowImpedance() { return IsCirroInterface() && HasFirmwareVersionXLR_1_3_OrLater(); }

bool NVTSUSBMicrophoneBase::GetHeadphoneLowImpedance()
{
    return IsCirroInterface() && HasFirmwareVersionXLR_1_3_OrLater() && xlrSettings[33] != 0;
}

void NVTSUSBMicrophoneBase::SetHeadphoneLowImpedance(bool low)
{
    if (IsCirroInterface() && HasFirmwareVersionXLR_1_3_OrLater())
        xlrSettings[33] = low ? 1 : 0;
}

bool NVTSUSBMicrophoneBase::HasLedBrightness() { return IsCirroMini(); }
int NVTSUSBMicrophoneBase::GetLedBrightness() { return IsCirroMini() ? miniSettings[16] : 0; }
void NVTSUSBMicrophoneBase::SetLedBrightness(int brightness)
{
    if (!IsCirroMini())
        return;
    // Only the low 8 bits are kept, so 300 would become 44; callers should pass 0 to 255. Both
    // brightness bytes get the same value and the getter reads the first.
    miniSettings[16] = uint8_t(brightness & 0xFF);
    miniSettings[17] = uint8_t(brightness & 0xFF);
}

// Shows the image as last read, so a caller waiting for the flash to finish must read the
// configuration again first. A persistent write clears the byte in the image.
bool NVTSUSBMicrophoneBase::GetFirmWareIsWritingFlash() { return IsCirroMini() && miniSettings[18] != 0; }

std::vector<int> NVTSUSBMicrophoneBase::GetSupportedSampleRates()
{
    if (IsCirroSoloMic())
        return {48000};
    return {48000, 96000};
}

int NVTSUSBMicrophoneBase::GetMicrophoneSampleRate() { return 0; }
void NVTSUSBMicrophoneBase::SetMicrophoneSampleRate(int) {}

bool NVTSUSBMicrophoneBase::GetInitialSettingsWritten() { return initialSettingsWritten; }
// Passing false makes a Mini's next transfer fetch the brightness and send the image live once
// more before the actual write.
void NVTSUSBMicrophoneBase::SetInitialSettingsWritten(bool written) { initialSettingsWritten = written; }
