// Names of the engine settings: the camera-device property names, the company names, the
// settings subfolders and the settings file. constexpr, so valid in any static initialiser.
// The maker's capture-card model names and its parent company's legal name are not used by
// this program and are not listed.
//
// Threads: immutable; any thread.
#pragma once

inline constexpr char kNVAVCameraDevicePrefix[] = "Norvane Camera Device ";
inline constexpr char kNVAVCameraDeviceExposureMetering[] = "Norvane Camera Device Exposure metering";
inline constexpr char kNVAVCameraDeviceExposureCompensation[] = "Norvane Camera Device Exposure Compensation";
inline constexpr char kNVAVCameraDeviceExposureMaxDuration[] = "Norvane Camera Device Exposure Max Duration";
inline constexpr char kNVAVCameraDeviceWhiteBalanceTint[] = "Norvane Camera Device White-Balance Tint";
inline constexpr char kNVAVCameraDeviceWhiteBalanceTintSupported[] = "Norvane Camera Device White-Balance Tint Supported";
inline constexpr char kNVAVCameraDeviceOverscan[] = "Norvane Camera Device Overscan";
inline constexpr char kNVAVCameraDeviceNoiseReduction[] = "Norvane Camera Device Noise Reduction";
inline constexpr char kNVAVCameraDeviceFormatStringSupported[] = "Norvane Camera Device Format String supported";
inline constexpr char kNVAVCameraDeviceFormatString[] = "Norvane Camera Device Format String";
inline constexpr char kNVAVCameraDevicePan[] = "Norvane Camera Device Pan";
inline constexpr char kNVAVCameraDeviceTilt[] = "Norvane Camera Device Tilt";
inline constexpr char kNVAVCameraDeviceHDR[] = "Norvane Camera Device HDR";
inline constexpr char kNVAVCameraDeviceVibrancy[] = "Norvane Camera Device Vibrancy";
inline constexpr char kNVAVCameraDeviceIsStreaming[] = "Norvane Camera Device Is Streaming";
inline constexpr char kNVAVCameraDeviceLEDBrightness[] = "Norvane Camera Device  LED Brightness";  // two blanks
inline constexpr char kNVAVCameraDeviceLEDMode[] = "Norvane Camera Device LED Mode";
inline constexpr char kNVAVCameraDeviceVideoMode[] = "Norvane Camera Device Video Mode";
inline constexpr char kNVAVCameraDeviceProfileSaveDefaults[] = "Norvane Camera Device Profile: Save Defaults";
inline constexpr char kNVAVCameraDeviceProfileSaveDefaultsResult[] = "Norvane Camera Device Profile: Save Defaults Result";
inline constexpr char kNVAVCameraDeviceFlashProfileSupported[] = "Norvane Camera Device Flash Profile Supported";
inline constexpr char kNVAVCameraDeviceFlashProfile[] = "Norvane Camera Device Flash Profile";
inline constexpr char kNVAVCameraDeviceReboot[] = "Norvane Camera Device Reboot";

inline constexpr char kNVAVCompanyNameShort[] = "Norvane";
inline constexpr char kNVAVCompanyNameLong[] = "Norvane Systems";

inline constexpr char kNVAVFolderOverrides[] = "Overrides";
inline constexpr char kNVAVFolderLog[] = "Log";
inline constexpr char kNVAVFolderTmp[] = "Tmp";
inline constexpr char kNVAVFolderEDID[] = "EDID";
inline constexpr char kNVAVSettingsFileName[] = "Settings.json";
