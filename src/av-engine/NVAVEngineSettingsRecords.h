// The records nested in the engine settings: source selectors, picture and per-source settings,
// the Castlane, virtual-camera and camera settings, and the handler interface of the change
// notification.
//
// Threads: plain values; their owner serialises access.
#pragma once

#include "av-engine/AppDataDirectory.h"
#include "av-engine/NVAVJSONSerializationInterface.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class NVAVEngineSettings;
class TJSON;

class NVAVSettingsNotificationInterface {
public:
    virtual ~NVAVSettingsNotificationInterface() = default;
    virtual void NotifySettingsChanged(const NVAVEngineSettings& settings) = 0;
};

struct NVAVSourceSelector {
    int32_t deviceType = 1;
    int32_t usageType = 1;
    NVAVUTF8String devicePath;
};

// {"sourceDevicePath", "sourceDeviceType", "sourceUsageType"}; negative types are not read.
class NVAVSourceSelector2 : public NVAVSourceSelector, public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    bool operator==(const NVAVSourceSelector2& o) const
    {
        return deviceType == o.deviceType && usageType == o.usageType && devicePath == o.devicePath;
    }
};

class NVAVEnginePictureSettings : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    bool operator==(const NVAVEnginePictureSettings& o) const
    {
        return brightness == o.brightness && contrast == o.contrast && saturation == o.saturation && hue == o.hue;
    }
    bool operator!=(const NVAVEnginePictureSettings& o) const { return !(*this == o); }

    int64_t brightness = 0;
    int64_t contrast = 0;
    int64_t saturation = 0;
    int64_t hue = 0;
};

class NVAVEngineSourceSettings : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    bool operator==(const NVAVEngineSourceSettings& o) const;
    // Gives an object parsed from ToJSON's text (the parser keeps no order) the written member
    // order again, its picture settings included.
    static void OrderMembers(TJSON& object);

    // The EDID file name for the flags: "_HDR" and "_Interlaced" taken out, then one suffix put
    // back before the extension.
    static NVAVUTF8String GetEDIDFileName(const NVAVUTF8String& name, bool first, bool hdr, bool interlaced, bool vrr);

    NVAVUTF8String id;
    bool useCustomEDID = false;
    NVAVUTF8String customEDIDFilePath;
    int64_t edidMode = 2;
    bool enableHDR = false;
    int64_t videoColorRange = 0;
    NVAVEnginePictureSettings pictureSettings;
    bool activateDeviceHDRToneMappingOnClose = true;
    int64_t audioInput = 1;
    int64_t audioInputVolumeLineIn = 128;
    int64_t audioInputVolumeHDMI = 128;
    bool automaticUSBPipeMode = true;
    int64_t ledBrightness = 100;
    int64_t ledMode = 1;
};

extern const std::string CUSTOM_EDID_FILE_MASK;
extern const std::string CUSTOM_EDID_FILE_MASK_REPLACE;
extern const std::string kHDRSuffixForEDID;
extern const std::string kInterlacedSuffixForEDID;
extern const std::string kVRRSuffixForEDID;

enum NVAVVideoDecoderType : int32_t {
    NVAVVideoDecoderTypeUnknown = 0,
    NVAVVideoDecoderTypeMainConcept,
    NVAVVideoDecoderTypeIntel,
    NVAVVideoDecoderTypeNVIDIA,
    NVAVVideoDecoderTypeAMD,
    NVAVVideoDecoderTypeLAV,
    NVAVVideoDecoderTypeFFmpeg,
};

// The decoders chosen for H.264 and HEVC. {"decoderTypeH264", "decoderAutomaticH264",
// "decoderTypeHEVC", "decoderAutomaticHEVC", "decoderTypeInfo"}; negative types are not read.
class NVAVVideoDecoderSelector : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;

    int32_t decoderTypeH264 = NVAVVideoDecoderTypeUnknown;
    bool decoderAutomaticH264 = true;
    int32_t decoderTypeHEVC = NVAVVideoDecoderTypeUnknown;
    bool decoderAutomaticHEVC = true;
};

// A missing key reads as enabled and GPU conversion on; 1920 x 1080 and 60 fps otherwise.
class NVAVCastlaneSettings : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    // Throws the parser's error for a text that is not JSON.
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    static NVAVCastlaneSettings FromJSONInternal(const NVAVUTF8String& text);
    bool operator==(const NVAVCastlaneSettings& o) const
    {
        return enabled == o.enabled && maxWidth == o.maxWidth && maxHeight == o.maxHeight &&
               maxFramerateFps == o.maxFramerateFps && useGPUConversion == o.useGPUConversion;
    }

    bool enabled = false;
    int32_t maxWidth = 1920;
    int32_t maxHeight = 1080;
    double maxFramerateFps = 60.0;
    bool useGPUConversion = false;
};

class NVAVVirtualCameraSettings : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    static NVAVVirtualCameraSettings FromJSONInternal(const NVAVUTF8String& text);
    bool operator==(const NVAVVirtualCameraSettings& o) const { return enabled == o.enabled; }

    bool enabled = true;
};

class NVAVCameraSettings : public NVAVJSONSerializationInterface {
public:
    NVAVUTF8String ToJSON() const override;
    NVAVResult FromJSON(const NVAVUTF8String& text) override;
    static NVAVCameraSettings FromJSONInternal(const NVAVUTF8String& text);
    bool operator==(const NVAVCameraSettings& o) const { return digitalWindowAlgorithm == o.digitalWindowAlgorithm; }

    int64_t digitalWindowAlgorithm = 0;
};

// nlohmann::json forms of the Castlane, virtual-camera and camera settings; reading starts from
// a new record's values and takes only members of the expected JSON kind.
void to_json(nlohmann::json& j, const NVAVCastlaneSettings& settings);
void from_json(const nlohmann::json& j, NVAVCastlaneSettings& settings);
void to_json(nlohmann::json& j, const NVAVVirtualCameraSettings& settings);
void from_json(const nlohmann::json& j, NVAVVirtualCameraSettings& settings);
void to_json(nlohmann::json& j, const NVAVCameraSettings& settings);
void from_json(const nlohmann::json& j, NVAVCameraSettings& settings);
