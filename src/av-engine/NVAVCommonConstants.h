// The engine's shared constants: file-name parts and suffixes, the decoder enumeration text,
// two durations, the trace-log name, the property and command names of the typed-property
// model and the two default audio formats.
//
// Every constant is constexpr (or, for the formats, a function-local static), so it holds its
// value in every source file and inside any static initialiser, whatever the order in which
// files are initialised. Names are compared byte for byte: keep every text exactly as it is.
//
// Threads: immutable; any thread.
#pragma once

#include "device-support/NVAVTime.h"

// A forward declaration is enough because the functions at the end return references. A caller
// that looks inside a format must include the class definition itself.
class NVAVAudioFormat;

// ---- File-name parts ----
inline constexpr char kNVAVFileNameRecordingPrefix[] = "Recording_";
// Ends in an underscore, so the rest of the name is appended directly. The same text also sits
// inside kNVAVFileNameRewindoSubtrack, so a search anywhere in a file name finds both kinds;
// compare at the start of the name to tell them apart.
inline constexpr char kNVAVFileNameSubtrackPrefix[] = "Subtrack_";
// Underscores at both ends let this join a base name and a following part without further
// separators.
inline constexpr char kNVAVFileNameRewindoSubtrack[] = "_Rewindo_Subtrack_";
// This is also the beginning of kNVAVFileNameRewindoSubtrack. Code that sorts names by searching
// for these marks must test the longer one first, or "A_Rewindo_Subtrack_1" is taken for a plain
// "_Rewindo" name.
inline constexpr char kNVAVFileNameRewindo[] = "_Rewindo";
// Has a leading underscore but no trailing one: it follows a base name and can stand directly
// before a suffix, as in "A_SourceCopy.mp4".
inline constexpr char kNVAVFileNameSourceCopy[] = "_SourceCopy";
// A wildcard for file searches, not a name part. In Windows file searches it also matches names
// that contain no dot.
inline constexpr char kNVAVFileNameMatchAll[] = "*.*";

// ---- File suffixes ----
inline constexpr char kNVAVSuffixJson[] = ".json";
// The suffixes include their dot, so they are appended without adding one, and they compare
// directly with what std::filesystem::path::extension() returns, which has the dot too.
inline constexpr char kNVAVSuffixTmp[] = ".tmp";
// Same text as kNVAVTraceLogSuffix, but a separate array. Compare the characters, since comparing
// the two pointers says nothing about equality.
inline constexpr char kNVAVSuffixLog[] = ".log";
// Lower case, like the other suffixes. A file named "A.MP4" does not match unless its extension is
// lowered first or the comparison ignores case.
inline constexpr char kNVAVSuffixMp4[] = ".mp4";
inline constexpr char kNVAVSuffixMpa[] = ".mpa";
inline constexpr char kNVAVSuffixMpv[] = ".mpv";
inline constexpr char kNVAVSuffixM4a[] = ".m4a";
inline constexpr char kNVAVSuffixM4v[] = ".m4v";
// Suffix lengths differ: this one has 3 characters, ".mp4" has 4 and ".fcpxml" has 7. Code that
// strips a suffix must use the actual length, and sizeof gives one more than that because it
// counts the terminating zero.
inline constexpr char kNVAVSuffixTs[] = ".ts";
inline constexpr char kNVAVSuffixPng[] = ".png";
inline constexpr char kNVAVSuffixJpg[] = ".jpg";
// The second spelling of the JPEG suffix. Neither spelling is the ending of the other, so a check
// for JPEG files has to test both.
inline constexpr char kNVAVSuffixJpeg[] = ".jpeg";
inline constexpr char kNVAVSuffixGif[] = ".gif";
inline constexpr char kNVAVSuffixFcpxml[] = ".fcpxml";
inline constexpr char kNVAVSuffixAaf[] = ".aaf";

// ---- The decoder enumeration as text (written beside the decoder types in settings) ----
inline constexpr char kNVAVVideoDecoderTypeInfo[] =
    "NVAVVideoDecoderType { Unknown, MainConcept, Intel, NVIDIA, AMD, LAV, FFmpeg }";

// ---- Durations ----
inline constexpr NVAVDuration kNVAVDurationOneMinute = NVAVDuration::OneMinute();
// The constructor takes microseconds: one minute is 60,000,000, so this holds 120,000,000.
// OneMinute, Microseconds and the constructor must stay constexpr, or this line no longer
// compiles.
inline constexpr NVAVDuration kNVAVDurationTwoMinutes = NVAVDuration(2 * NVAVDuration::OneMinute().Microseconds());

// ---- The trace log ----
inline constexpr char kNVAVTraceLogBaseName[] = "Trace";
// Includes the dot, so base name and suffix join without a separator.
inline constexpr char kNVAVTraceLogSuffix[] = ".log";
// Written out in full, not built from the two constants above. A change to either part must be
// repeated here, or code that joins the parts and code that uses the whole name end up with
// different files.
inline constexpr char kNVAVTraceLogFileName[] = "Trace.log";

// ---- Property and command names ----
// Names beginning "(Cmd) " are commands: Bool properties that act when set to true with force.
// Object and unit
inline constexpr char kNVAVPropCommonObserver[] = "Common Observer";
inline constexpr char kNVAVPropFriendlyName[] = "Friendly Name";
inline constexpr char kNVAVPropObjectID[] = "Object ID";
// Has the same text as kNVAVPropDeviceNameOfDevice further down. The two constants therefore name
// one and the same property on an object, and must not be used to hold two different values there.
inline constexpr char kNVAVPropDeviceName[] = "Device Name";
// The prefix is six characters long including its space. A test for commands has to compare that
// space as well, so "(Cmd)Dump" would not pass.
inline constexpr char kNVAVPropCmdDumpPinStatistics[] = "(Cmd) Dump Pin Statistics";
inline constexpr char kNVAVPropCmdResetPinStatistics[] = "(Cmd) Reset Pin Statistics";
inline constexpr char kNVAVPropUnitPauseState[] = "Unit Pause State";
// Written with a colon after "Device", as a few later names are, while most device names have a
// plain space. The colon is part of the key.
inline constexpr char kNVAVPropDeviceDisablePolling[] = "Device: Disable polling";
inline constexpr char kNVAVPropUnitIgnoreInput[] = "Unit Ignore Input";
inline constexpr char kNVAVPropGPUName[] = "GPU Name";
inline constexpr char kNVAVPropGPUID[] = "GPU ID";
inline constexpr char kNVAVPropHasWorkingSource[] = "Has Working Source";
inline constexpr char kNVAVPropVideoSize[] = "Video Size";
// Spelled "Framerate" in one word here, while the device names use "Frame Rate" and one source
// name ends in "frame rate". Use the constant instead of typing the text.
inline constexpr char kNVAVPropVideoFramerateFps[] = "Video Framerate (fps)";
// Written "10-bit" with a hyphen; kNVAVPropSourceSupports10BitVideo has "10 bit" without one.
inline constexpr char kNVAVPropVideo10BitProcessing[] = "Video 10-bit processing";
inline constexpr char kNVAVPropAlwaysConvertToRGBA[] = "Always convert to RGBA";
// The unit is part of the name. Buffer size and delays are in milliseconds, while positions and
// start times are in microseconds, so a value moved between them needs a factor of 1000.
inline constexpr char kNVAVPropAudioBufferSizeMs[] = "Audio Buffer Size (ms)";
inline constexpr char kNVAVPropUnitVerboseLogging[] = "Unit Verbose Logging";
inline constexpr char kNVAVPropUnitPreserveBuffer[] = "Unit Preserve Buffer";
// Differs from kNVAVPropLUTFilePath in more than the prefix: that name has "file path" in lower
// case, so one cannot be made by putting "LUT " before the other.
inline constexpr char kNVAVPropFilePath[] = "File Path";
inline constexpr char kNVAVPropFileName[] = "File Name";
inline constexpr char kNVAVPropIsLibraryDirty[] = "Is Library Dirty";
// "Timeshift" is one word with a small s here; kNVAVPropTimeShiftState spells it "TimeShift".
inline constexpr char kNVAVPropIsForTimeshift[] = "Is For Timeshift";
inline constexpr char kNVAVPropCmdReinitUnit[] = "(Cmd) Reinit Unit";
inline constexpr char kNVAVPropCmdDumpMixerRouting[] = "(Cmd) Dump Mixer Routing";
inline constexpr char kNVAVPropCmdRequestScreenshot[] = "(Cmd) Request Screenshot";
// Begins with the whole text of kNVAVPropCmdRequestScreenshot. Match complete names, because a
// prefix comparison would take this one for the command above.
inline constexpr char kNVAVPropCmdRequestScreenshotName[] = "(Cmd) Request Screenshot Name";
inline constexpr char kNVAVPropCmdResetTimeBase[] = "(Cmd) Reset Time Base";
inline constexpr char kNVAVPropCmdShowPropertyPage[] = "(Cmd) Show property page";
inline constexpr char kNVAVPropReadyForHDRRecordings[] = "Ready For HDR Recordings";
// Sources, test signal and playback
inline constexpr char kNVAVPropSourceStartTimeUsec[] = "Source Start Time (usec)";
inline constexpr char kNVAVPropTimestampWatchdog[] = "Timestamp Watchdog";
inline constexpr char kNVAVPropOutputPinQueueSize[] = "Output Pin Queue Size";
// Milliseconds, unlike the source start time in microseconds: a delay of 40 here corresponds to
// 40,000 there.
inline constexpr char kNVAVPropSourceAudioDelayMs[] = "Source Audio Delay (ms)";
inline constexpr char kNVAVPropSourceMuteAudio[] = "Source Mute Audio";
inline constexpr char kNVAVPropSourceAudioGain[] = "Source Audio Gain";
inline constexpr char kNVAVPropSourceMuteVideo[] = "Source Mute Video";
inline constexpr char kNVAVPropSourceEnableSourceCopy[] = "Source Enable Source Copy";
inline constexpr char kNVAVPropAudioSourceIsAlive[] = "Audio Source Is Alive";
inline constexpr char kNVAVPropTestSignalVideoType[] = "Test Signal Video type";
// The unit in the name is hertz, so a 1 kHz tone is 1000.
inline constexpr char kNVAVPropTestSignalFrequencyHz[] = "Test Signal Frequency (Hz)";
inline constexpr char kNVAVPropTestSignalFramerateFps[] = "Test Signal Framerate (fps)";
inline constexpr char kNVAVPropTestSignalVideoSize[] = "Test Signal Video Size";
inline constexpr char kNVAVPropTestRingbufferForAudio[] = "Test Ringbuffer for Audio";
inline constexpr char kNVAVPropTestSignalCompression[] = "Test Signal Compression";
inline constexpr char kNVAVPropPreviewIsLive[] = "Preview Is Live";
// The three position names and the duration share the unit microseconds, so they can be compared
// and subtracted without conversion. A position of 1.5 seconds is 1,500,000.
inline constexpr char kNVAVPropMinimumPositionUsec[] = "Minimum Position (usec)";
inline constexpr char kNVAVPropCurrentPositionUsec[] = "Current Position (usec)";
inline constexpr char kNVAVPropMaximumPositionUsec[] = "Maximum Position (usec)";
// A length, not a position: it equals the maximum position only where the minimum position is 0.
inline constexpr char kNVAVPropFileDurationUsec[] = "File Duration (usec)";
inline constexpr char kNVAVPropVideoDecoder[] = "Video Decoder";
// Extends the general name above with the codec in brackets. The general name and the two codec
// names are three separate keys, and setting one does not by its text address the others.
inline constexpr char kNVAVPropVideoDecoderH264[] = "Video Decoder (H.264)";
inline constexpr char kNVAVPropVideoDecoderHEVC[] = "Video Decoder (HEVC)";
inline constexpr char kNVAVPropScrubbingMode[] = "Scrubbing Mode";
inline constexpr char kNVAVPropLooping[] = "Looping";
inline constexpr char kNVAVPropScalerEnabled[] = "Scaler Enabled";
inline constexpr char kNVAVPropScalerResolution[] = "Scaler Resolution";
// A different key from kNVAVPropHighQuality, whose text carries a number range.
inline constexpr char kNVAVPropScalerHighQuality[] = "Scaler High Quality";
inline constexpr char kNVAVPropUseSWColorSpaceConversion[] = "Use SW Color Space Conversion";
// Devices
inline constexpr char kNVAVPropDeviceIndex[] = "Device Index";
inline constexpr char kNVAVPropDeviceDescription[] = "Device Description";
inline constexpr char kNVAVPropDevicePath[] = "Device Path";
inline constexpr char kNVAVPropDeviceHardwareID[] = "Device Hardware ID";
// Repeats the text of kNVAVPropDeviceName. Changing one of the two constants alone would split
// what is now a single property into two.
inline constexpr char kNVAVPropDeviceNameOfDevice[] = "Device Name";
inline constexpr char kNVAVPropDevicePresent[] = "Device Present";
inline constexpr char kNVAVPropDeviceType[] = "Device Type";
inline constexpr char kNVAVPropDeviceObserverChange[] = "Device Observer Change";
// The bracketed ending is what separates this key from kNVAVPropDeviceObserverChange, so a
// comparison cut to the shorter length confuses them.
inline constexpr char kNVAVPropDeviceObserverChangeInternal[] = "Device Observer Change (internal)";
// Source capabilities
inline constexpr char kNVAVPropSourceSupportsInterlacedFormats[] = "Source: Supports Interlaced Formats";
// The names of this group start with "Source: ", colon and space included, apart from
// kNVAVPropVideoIsHDR. The source names of the playback group have no colon, so the two groups do
// not share a common prefix beyond "Source".
inline constexpr char kNVAVPropSourceSupportsPictureSettings[] = "Source: Supports Picture Settings";
inline constexpr char kNVAVPropSourceSupports10BitVideo[] = "Source: Supports 10 bit Video";
inline constexpr char kNVAVPropSourceSupportsHDRAsInput[] = "Source: Supports HDR as Input";
inline constexpr char kNVAVPropSourceSupportsHDRRecording[] = "Source: Supports HDR Recording";
inline constexpr char kNVAVPropSourceSupportsHDRTonemapping[] = "Source: Supports HDR Tonemapping";
inline constexpr char kNVAVPropSourceAllowHDRModeChange[] = "Source: Allow HDR Mode Change";
inline constexpr char kNVAVPropSourceRequiresFirmwareUpdateForHDR[] = "Source: Requires Firmware Update for HDR";
inline constexpr char kNVAVPropSourceIsFirmwareUpdatePossible[] = "Source: Is Firmware Update Possible";
inline constexpr char kNVAVPropSourceExistsAnyHiddenFirmwareUpdate[] = "Source: Exists any hidden Firmware Update";
// Milliseconds again, but abbreviated "msec" where other names have "(ms)". A search for "(ms)"
// does not find this one.
inline constexpr char kNVAVPropSourceIntervalHDRHysteresisMsec[] = "Source: Interval HDR Hysteresis (msec)";
inline constexpr char kNVAVPropVideoIsHDR[] = "Video: Is HDR";
// The ending is in lower case, unlike most of its neighbours.
inline constexpr char kNVAVPropSourceMeasuredFrameRate[] = "Source: Measured frame rate";
inline constexpr char kNVAVPropSourceIsSupportedResolution[] = "Source: Is Supported Resolution";
// Capture device state and controls
inline constexpr char kNVAVPropDeviceSignalState[] = "Device Signal State";
inline constexpr char kNVAVPropDeviceFirmwareVersionString[] = "Device Firmware Version String";
inline constexpr char kNVAVPropDeviceSoftwareLock[] = "Device Software Lock";
inline constexpr char kNVAVPropDeviceEnableNoSignalLogo[] = "Device Enable No Signal Logo";
inline constexpr char kNVAVPropDeviceSignalResolution[] = "Device Signal Resolution";
inline constexpr char kNVAVPropDeviceSignalFrameRate[] = "Device Signal Frame Rate";
// The plain frame rate name is the beginning of this one; the bracketed part selects the variable
// refresh rate value.
inline constexpr char kNVAVPropDeviceSignalFrameRateVRR[] = "Device Signal Frame Rate (VRR)";
// VRR means variable refresh rate: the source may change the time between frames, so a single
// frame rate does not describe such a signal fully.
inline constexpr char kNVAVPropDeviceSignalIsVRR[] = "Device Signal Is VRR";
inline constexpr char kNVAVPropDeviceSignalInterlacedMode[] = "Device Signal Interlaced Mode";
inline constexpr char kNVAVPropDeviceSignalHDCPInfo[] = "Device Signal HDCP Info";
inline constexpr char kNVAVPropDeviceHDCPOutputEnable[] = "Device HDCP Output Enable";
inline constexpr char kNVAVPropDeviceSupportsVideoColorRange[] = "Device Supports Video Color Range";
inline constexpr char kNVAVPropDeviceVideoColorRange[] = "Device Video Color Range";
inline constexpr char kNVAVPropDeviceVideoScaler[] = "Device Video Scaler";
inline constexpr char kNVAVPropDeviceVideoScalerIsActive[] = "Device Video Scaler Is Active";
inline constexpr char kNVAVPropDeviceAvailableAudioInputs[] = "Device Available Audio Inputs";
inline constexpr char kNVAVPropDeviceSupportsAudioInputSelection[] = "Device Supports Audio Input Selection";
inline constexpr char kNVAVPropDeviceAudioInput[] = "Device Audio Input";
inline constexpr char kNVAVPropDeviceAudioFrameOutputSize[] = "Device Audio Frame OutputSize";
inline constexpr char kNVAVPropDeviceSupportsAudioVolumeLineInControl[] = "Device Supports Audio Volume Line-In Control";
// The range and the zero point belong to the key, so correcting a number in the text would rename
// the property. On this scale 128 is unity gain, with 96 steps below it and 48 above.
inline constexpr char kNVAVPropDeviceAudioVolumeLineIn[] = "Device Audio Volume Line-In (32 - 176, 128 = 0dB)";
// Minimum, maximum and default have names of their own, separate from the range printed in the
// volume name above. They begin with almost the same text, so compare whole names.
inline constexpr char kNVAVPropDeviceAudioVolumeLineInDeviceMin[] = "Device Audio Volume Line-In Device Min";
inline constexpr char kNVAVPropDeviceAudioVolumeLineInDeviceMax[] = "Device Audio Volume Line-In Device Max";
inline constexpr char kNVAVPropDeviceAudioVolumeLineInDeviceDefault[] = "Device Audio Volume Line-In Device Default";
// Shares the zero point 128 with line-in but not the limits: 103 steps down and 24 up. A value of
// 160 lies inside the line-in range and outside this one, so volumes cannot be copied across
// unchecked.
inline constexpr char kNVAVPropDeviceAudioVolumeHDMI[] = "Device Audio Volume HDMI (25 - 152, 128 = 0dB)";
inline constexpr char kNVAVPropDeviceResolution[] = "Device Resolution";
inline constexpr char kNVAVPropDevicePreferredFourCC[] = "Device Preferred FourCC";
// A FourCC packs four characters, such as NV12, into 32 bits to name a pixel format. The preferred
// one above is a separate key from the one named here.
inline constexpr char kNVAVPropDeviceFourCC[] = "Device FourCC";
inline constexpr char kNVAVPropDevice10BitMode[] = "Device 10-bit mode";
// An EDID is the data block with which a display describes its modes to a source. The names that
// follow cover the block itself, its modes and its validity under separate keys.
inline constexpr char kNVAVPropDeviceEDID[] = "Device EDID";
inline constexpr char kNVAVPropDeviceSupportsCustomEDID[] = "Device Supports Custom EDID";
inline constexpr char kNVAVPropDeviceHideDisplayEDID[] = "Device Hide Display EDID";
inline constexpr char kNVAVPropDeviceHideEDIDMode[] = "Device Hide EDID Mode";
inline constexpr char kNVAVPropDeviceSupportsEDIDMode[] = "Device Supports EDID Mode";
// Goes by its text with kNVAVPropDeviceSupportsEDIDMode: the one with "Supports" names the
// capability, this one names the mode itself.
inline constexpr char kNVAVPropDeviceEDIDMode[] = "Device EDID Mode";
inline constexpr char kNVAVPropDeviceEDIDValid[] = "Device EDID Valid";
inline constexpr char kNVAVPropDeviceEDIDHDREnabled[] = "Device EDID HDR Enabled";
inline constexpr char kNVAVPropDeviceDefaultEDID[] = "Device Default EDID";
inline constexpr char kNVAVPropDeviceSupportsUltraWideEDID[] = "Device Supports Ultra Wide EDID";
inline constexpr char kNVAVPropDeviceRequiresReboot[] = "Device Requires Reboot";
inline constexpr char kNVAVPropDeviceMaxFrameRate[] = "Device Max Frame Rate";
inline constexpr char kNVAVPropDeviceSupportsUSBSpeed10G[] = "Device Supports USB Speed 10G";
// "Supports" and "Use" are separate keys, so the capability and the choice to use it can differ.
inline constexpr char kNVAVPropDeviceUseUSBSpeed10G[] = "Device Use USB Speed 10G";
inline constexpr char kNVAVPropDeviceAccelerateModeIsActive[] = "Device Accelerate Mode Is Active";
inline constexpr char kNVAVPropDeviceError[] = "Device Error";
inline constexpr char kNVAVPropDeviceUSBPipeMode[] = "Device USB Pipe Mode";
// Ends in a small "switching", whereas kNVAVPropDeviceSupportsVRRModeSwitching has a capital S.
// The case has to be kept in both.
inline constexpr char kNVAVPropDeviceUSBPipeModeSupportsSwitching[] = "Device USB Pipe Mode Supports switching";
inline constexpr char kNVAVPropDeviceUSBConnectionValid[] = "Device USB connection valid";
inline constexpr char kNVAVPropDeviceUSBConnectionOnProblematicController[] = "Device USB connection on problematic controller";
inline constexpr char kNVAVPropDeviceHDRToneMapping[] = "Device HDR Tone Mapping";
// The capability is marked by a trailing "Supported" here, while other device names put "Supports"
// after "Device". Code cannot derive one name from the other by a fixed pattern.
inline constexpr char kNVAVPropDeviceHDRToneMappingSupported[] = "Device HDR Tone Mapping Supported";
// A separate key from the plain tone mapping name, so a value for closing does not replace the
// current one.
inline constexpr char kNVAVPropDeviceHDRToneMappingOnClose[] = "Device HDR Tone Mapping (on Close)";
inline constexpr char kNVAVPropDeviceHDRToneMappingAlwaysDeactivated[] = "Device HDR Tone Mapping Always Deactivated";
inline constexpr char kNVAVPropDeviceLastNotificationMessage[] = "Device Last Notification Message";
inline constexpr char kNVAVPropDeviceVideoColorSpace[] = "Device Video Color Space";
// The colon stands after "Device Video", not after "Device" as in the two names that follow.
inline constexpr char kNVAVPropDeviceVideoIsCorrectColorSpace[] = "Device Video: Is Correct Color Space";
inline constexpr char kNVAVPropDeviceIsReconnectExpected[] = "Device: Is reconnect expected";
inline constexpr char kNVAVPropDeviceIsUpdatingFirmware[] = "Device: Is updating firmware";
// The three SPD names share the beginning "Device HDMI SPD: " and differ in the last word.
inline constexpr char kNVAVPropDeviceHDMISPDManufacturer[] = "Device HDMI SPD: Manufacturer";
inline constexpr char kNVAVPropDeviceHDMISPDDescription[] = "Device HDMI SPD: Description";
inline constexpr char kNVAVPropDeviceHDMISPDType[] = "Device HDMI SPD: Type";
// (one storage-card property of capture devices, not used by this program, is not listed)
inline constexpr char kNVAVPropDevicePCIeGeneration[] = "Device PCIe Generation";
// Lane count and generation are needed together to judge link speed, because each PCIe generation
// has its own rate per lane.
inline constexpr char kNVAVPropDevicePCIeLaneCount[] = "Device PCIe Lane Count";
inline constexpr char kNVAVPropDeviceHDRBrightness[] = "Device HDR Brightness";
inline constexpr char kNVAVPropDeviceHDRContrast[] = "Device HDR Contrast";
inline constexpr char kNVAVPropDeviceHDRHue[] = "Device HDR Hue";
inline constexpr char kNVAVPropDeviceHDRSaturation[] = "Device HDR Saturation";
inline constexpr char kNVAVPropDeviceSupportsVRR[] = "Device Supports VRR";
inline constexpr char kNVAVPropDeviceSupportsVRRModeSwitching[] = "Device Supports VRR Mode Switching";
inline constexpr char kNVAVPropDeviceVRRMode[] = "Device VRR Mode";
// LED controls of one capture-card model of the maker: ten names of one capture-card model, not used by this program, are not listed.
// Recording
inline constexpr char kNVAVPropUseSoftwareEncoder[] = "Use Software Encoder";
// Full path, path and file name are three keys. Nothing in this header ties their values together,
// so a writer that changes one has to consider the other two.
inline constexpr char kNVAVPropRecordingFullPath[] = "Recording Full Path";
inline constexpr char kNVAVPropRecordingPath[] = "Recording Path";
inline constexpr char kNVAVPropRecordingFileName[] = "Recording File Name";
inline constexpr char kNVAVPropRecordingSession[] = "Recording Session";
inline constexpr char kNVAVPropRecordingMain[] = "Recording Main";
inline constexpr char kNVAVPropRecordingType[] = "Recording Type";
// Has no "Recording" prefix, unlike most names of this group, and is not the file suffix: "MP4"
// and ".mp4" differ in both the dot and the case.
inline constexpr char kNVAVPropMP4[] = "MP4";
inline constexpr char kNVAVPropMPEGTS[] = "MPEGTS";
inline constexpr char kNVAVPropRecordingThumbnailPath[] = "Recording Thumbnail Path";
inline constexpr char kNVAVPropTrackSelection[] = "Track Selection";
inline constexpr char kNVAVPropClipNumber[] = "Clip Number";
inline constexpr char kNVAVPropClipStartTime[] = "Clip Start Time";
inline constexpr char kNVAVPropRecordingVideoCodec[] = "Recording Video Codec";
inline constexpr char kNVAVPropRecordingAudioCodec[] = "Recording Audio Codec";
// "GOPCache" is written as one word inside the text.
inline constexpr char kNVAVPropRecordingEnableGOPCache[] = "Recording Enable GOPCache";
// "Recording" appears at both ends, so shortening the text to "Enable Recording" would name
// another property.
inline constexpr char kNVAVPropRecordingEnableRecording[] = "Recording Enable Recording";
inline constexpr char kNVAVPropRecordingEnableMultiplexer[] = "Recording Enable Multiplexer";
inline constexpr char kNVAVPropRecordingDroppedVideo[] = "Recording dropped video";
inline constexpr char kNVAVPropRecordingDroppedAudio[] = "Recording dropped audio";
// Rendering
inline constexpr char kNVAVPropEnableRendering[] = "Enable Rendering";
// One of three skip-frame names; the encoder and the decoder have their own, so the stages are
// addressed separately.
inline constexpr char kNVAVPropSkipFramesRenderer[] = "Skip Frames Renderer";
inline constexpr char kNVAVPropRenderTargetWindow[] = "Render Target Window";
inline constexpr char kNVAVPropVideoRendererWindowSize[] = "Video Renderer Window Size";
inline constexpr char kNVAVPropVideoRendererSize[] = "Video Renderer Size";
// The range in brackets is part of the key. It covers six values, 0 through 5.
inline constexpr char kNVAVPropDirectXInterpolationMode[] = "DirectX Interpolation Mode (0-5)";
inline constexpr char kNVAVPropDirectXAlphaModeIgnore[] = "DirectX Alpha Mode Ignore";
inline constexpr char kNVAVPropShowFrameRateOverlay[] = "Show Frame Rate Overlay";
inline constexpr char kNVAVPropRendererFramerate[] = "Renderer Framerate";
inline constexpr char kNVAVPropCmdRender[] = "(Cmd) Render";
inline constexpr char kNVAVPropAutoSelectGPU[] = "Auto-select GPU";
inline constexpr char kNVAVPropScaleFactor[] = "Scale Factor";
inline constexpr char kNVAVPropRotationAngle[] = "Rotation Angle";
inline constexpr char kNVAVPropMirroring[] = "Mirroring";
inline constexpr char kNVAVPropVideoRendererMaximumResolution[] = "Video Renderer Maximum Resolution";
// Mute and volume are separate keys, so muting does not require overwriting the volume, which
// remains available for when sound returns.
inline constexpr char kNVAVPropAudioMute[] = "Audio Mute";
inline constexpr char kNVAVPropAudioVolume[] = "Audio Volume";
inline constexpr char kNVAVPropAudioRendererDevicePath[] = "Audio Renderer Device Path";
inline constexpr char kNVAVPropAudioRendererIsAlive[] = "Audio Renderer Is Alive";
inline constexpr char kNVAVPropAlternativeAudioRenderer[] = "Alternative Audio Renderer";
inline constexpr char kNVAVPropAlternativeVideoRenderer[] = "Alternative Video Renderer";
// Castlane output
inline constexpr char kNVAVPropCastlaneMaximumResolution[] = "Castlane Maximum Resolution";
inline constexpr char kNVAVPropCastlaneMaximumFrameRate[] = "Castlane Maximum Frame Rate";
inline constexpr char kNVAVPropCastlanePlaceholderBitmapWidth[] = "Castlane Placeholder Bitmap Width";
inline constexpr char kNVAVPropCastlanePlaceholderBitmapHeight[] = "Castlane Placeholder Bitmap Height";
// The text says nothing about dimensions; width and height have the two names above. Raw RGBA
// bytes alone do not determine them: 200 x 100 and 100 x 200 pixels take the same number of bytes.
inline constexpr char kNVAVPropCastlanePlaceholderRGBABitmap[] = "Castlane Placeholder RGBA Bitmap";
inline constexpr char kNVAVPropCastlaneConnections[] = "Castlane Connections";
inline constexpr char kNVAVPropCastlaneShouldReset[] = "Castlane Should Reset";
inline constexpr char kNVAVPropCastlaneTransferData[] = "Castlane Transfer Data";
inline constexpr char kNVAVPropCastlaneNoSignalBitmapPath[] = "Castlane No Signal Bitmap Path";
inline constexpr char kNVAVPropCastlaneNoSourceBitmapPath[] = "Castlane No Source Bitmap Path";
inline constexpr char kNVAVPropCastlaneAppName[] = "Castlane App Name";
inline constexpr char kNVAVPropCastlaneHasSignal[] = "Castlane Has Signal";
inline constexpr char kNVAVPropCastlaneHasSource[] = "Castlane Has Source";
inline constexpr char kNVAVPropCastlaneUseTimestampCorrection[] = "Castlane Use Timestamp Correction";
// Marked by "CMD" at the end, without the "(Cmd) " beginning. A check for that prefix does not
// recognise this name as a command.
inline constexpr char kNVAVPropCastlaneDumpBuffersCMD[] = "Castlane DumpBuffers CMD";
// Filters, encoders and converters
inline constexpr char kNVAVPropFilterProcessingActive[] = "Filter Processing active";
inline constexpr char kNVAVPropLowLatencyMode[] = "Low Latency Mode";
inline constexpr char kNVAVPropAudioEncoderConfiguration[] = "Audio Encoder Configuration";
// The full stop after "Max" belongs to the key, and the unit is milliseconds. Against time stamps
// in microseconds, a gap of 100 means 100,000.
inline constexpr char kNVAVPropMaxAllowedTimestampGapMs[] = "Max. allowed timestamp gap (ms)";
inline constexpr char kNVAVPropVideoEncoderType[] = "Video Encoder Type";
inline constexpr char kNVAVPropSkipFramesEncoder[] = "Skip Frames Encoder";
inline constexpr char kNVAVPropVideoEncoderConfiguration[] = "Video Encoder Configuration";
inline constexpr char kNVAVPropVideoEncoderCompression[] = "Video Encoder Compression";
inline constexpr char kNVAVPropVideoEncoderSupportsHEVC[] = "Video Encoder Supports HEVC";
inline constexpr char kNVAVPropVideoEncoderTargetSize[] = "Video Encoder Target Size";
inline constexpr char kNVAVPropEmpty[] = "";
inline constexpr char kNVAVPropAlgorithm[] = "Algorithm";
// Takes three levels, 0 to 2, so a Bool can express just two of them.
inline constexpr char kNVAVPropHighQuality[] = "High Quality (0-2)";
inline constexpr char kNVAVPropDestinationSize[] = "Destination Size";
inline constexpr char kNVAVPropDestinationFourCC[] = "Destination FourCC";
inline constexpr char kNVAVPropCacheInterleavedBuffer[] = "Cache Interleaved Buffer";
inline constexpr char kNVAVPropAudioFormatConfiguration[] = "Audio Format Configuration";
inline constexpr char kNVAVPropAudioConverterMonoMix[] = "Audio Converter Mono Mix";
inline constexpr char kNVAVPropOutputGPUBuffers[] = "Output GPU Buffers";
inline constexpr char kNVAVPropHDRToSDREnable[] = "HDR to SDR (Enable)";
// An OETF turns light into signal values at the source, and an EOTF turns signal values into light
// at the display. The two settings describe opposite ends of the conversion and are not
// interchangeable.
inline constexpr char kNVAVPropHDRToSDRSourceOETF[] = "HDR to SDR (Source OETF)";
inline constexpr char kNVAVPropHDRToSDRAlgorithm[] = "HDR to SDR (Algorithm)";
inline constexpr char kNVAVPropHDRToSDRDisplayEOTF[] = "HDR to SDR (Display EOTF)";
// The tone mapping names use a colon where the HDR to SDR names use brackets, so a search for the
// text "HDR to SDR" misses these two.
inline constexpr char kNVAVPropHDRToneMappingLuminanceRatio[] = "HDR Tone Mapping: Luminance Ratio";
inline constexpr char kNVAVPropHDRToneMappingExposure[] = "HDR Tone Mapping: Exposure";
inline constexpr char kNVAVPropMirrorVertically[] = "Mirror Vertically";
inline constexpr char kNVAVPropMirrorHorizontally[] = "Mirror Horizontally";
inline constexpr char kNVAVPropPreClearEveryFrame[] = "Pre-clear Every Frame";
// Audio mixer and level meter
inline constexpr char kNVAVPropAudioMixerSelectedInputStream[] = "Audio Mixer Selected Input Stream";
inline constexpr char kNVAVPropAudioMixerChannelConfig[] = "Audio Mixer Channel Config";
inline constexpr char kNVAVPropAudioMixerOutputVolume[] = "Audio Mixer Output Volume";
inline constexpr char kNVAVPropAudioMixerSelectedInputVolume[] = "Audio Mixer Selected Input Volume";
// Also starts with "Audio VU Level ". A loop that collects channel levels by prefix has to include
// "Channel " in it, or this setting is read as a level.
inline constexpr char kNVAVPropAudioVULevelDecreaseValue[] = "Audio VU Level Decrease Value";
// Channels are counted from 1 in the text. A zero-based index needs 1 added: index 0 is "Channel
// 1" and index 7 is "Channel 8".
inline constexpr char kNVAVPropAudioVULevelChannel1[] = "Audio VU Level Channel 1";
inline constexpr char kNVAVPropAudioVULevelChannel2[] = "Audio VU Level Channel 2";
inline constexpr char kNVAVPropAudioVULevelChannel3[] = "Audio VU Level Channel 3";
inline constexpr char kNVAVPropAudioVULevelChannel4[] = "Audio VU Level Channel 4";
inline constexpr char kNVAVPropAudioVULevelChannel5[] = "Audio VU Level Channel 5";
inline constexpr char kNVAVPropAudioVULevelChannel6[] = "Audio VU Level Channel 6";
inline constexpr char kNVAVPropAudioVULevelChannel7[] = "Audio VU Level Channel 7";
// The last channel name. A name built for index 8 would end in "Channel 9", which has no constant
// here.
inline constexpr char kNVAVPropAudioVULevelChannel8[] = "Audio VU Level Channel 8";
// Decoding and time shift
inline constexpr char kNVAVPropCmdFlush[] = "(Cmd) Flush";
inline constexpr char kNVAVPropDecodedFrames[] = "Decoded Frames";
inline constexpr char kNVAVPropDecodedIFrames[] = "Decoded I-Frames";
// Begins with the whole text of kNVAVPropDecodedFrames, though one names a count of frames done
// and the other frames to leave out.
inline constexpr char kNVAVPropDecodedFramesToIgnore[] = "Decoded Frames to Ignore";
inline constexpr char kNVAVPropSkipFramesDecoder[] = "Skip Frames Decoder";
inline constexpr char kNVAVPropDecoderAllowBFrames[] = "Decoder: Allow B Frames";
inline constexpr char kNVAVPropDecoderDelayMaxMs[] = "Decoder Delay max. (ms)";
// Maximum and average delay differ in three letters, and both have a full stop before the unit in
// milliseconds.
inline constexpr char kNVAVPropDecoderDelayAvgMs[] = "Decoder Delay avg. (ms)";
inline constexpr char kNVAVPropDecoderAllowCUDATransfer[] = "Decoder: Allow CUDA Transfer";
// Begins with "TimeShift" in one word and two capitals.
inline constexpr char kNVAVPropTimeShiftState[] = "TimeShift State";
// GPU video effects of NVIDIA's effect libraries
inline constexpr char kNVAVPropNVIDIAVFXEnabled[] = "NVIDIA VFX Enabled";
inline constexpr char kNVAVPropNVIDIAVFXBlurStrength[] = "NVIDIA VFX Blur Strength";
inline constexpr char kNVAVPropNVIDIAVFXGPUTransfer[] = "NVIDIA VFX GPU Transfer";
inline constexpr char kNVAVPropNVIDIAVFXSupported[] = "NVIDIA VFX Supported";
inline constexpr char kNVAVPropNVIDIAVFXMode[] = "NVIDIA VFX Mode";
inline constexpr char kNVAVPropNVIDIAVFXBackgroundImage[] = "NVIDIA VFX Background Image";
inline constexpr char kNVAVPropNVIDIAVFXGreenscreenB[] = "NVIDIA VFX Greenscreen B";
// Each colour component has its own key. They are listed in the order B, G, R, so code that fills
// an RGB triple should pick them by name and not by the order of these lines.
inline constexpr char kNVAVPropNVIDIAVFXGreenscreenG[] = "NVIDIA VFX Greenscreen G";
inline constexpr char kNVAVPropNVIDIAVFXGreenscreenR[] = "NVIDIA VFX Greenscreen R";
inline constexpr char kNVAVPropNVIDIAArEffectEnabled[] = "NVIDIA Ar Effect Enabled";
inline constexpr char kNVAVPropNVIDIAArEffectGazeRedirectionEnabled[] = "NVIDIA Ar Effect Gaze Redirection Enabled";
// Says "Face Tracking", whereas the threshold and interval names below say "Face Track". The
// beginning "NVIDIA Ar Face Track" therefore does not cover this switch.
inline constexpr char kNVAVPropNVIDIAArEffectFaceTrackingEnabled[] = "NVIDIA Ar Effect Face Tracking Enabled";
inline constexpr char kNVAVPropNVIDIAArEffectSupported[] = "NVIDIA Ar Effect Supported";
inline constexpr char kNVAVPropNVIDIAArEffectMode[] = "NVIDIA Ar Effect Mode";
inline constexpr char kNVAVPropNVIDIAArGazeLessLandmarkSizeUsed[] = "NVIDIA Ar Gaze Less Landmark Size Used";
// Not the same key as kNVAVPropNVIDIAArEffectGazeRedirectionEnabled, although both speak of gaze
// redirection: that one has "Effect" and "Enabled" in it.
inline constexpr char kNVAVPropNVIDIAArGazeRedirection[] = "NVIDIA Ar Gaze Redirection";
inline constexpr char kNVAVPropNVIDIAArGazeCudaUsed[] = "NVIDIA Ar Gaze Cuda Used";
inline constexpr char kNVAVPropNVIDIAArGazeEyeSizeSensitivity[] = "NVIDIA Ar Gaze Eye Size Sensitivity";
inline constexpr char kNVAVPropNVIDIAArBoundingBox[] = "NVIDIA Ar Bounding Box";
inline constexpr char kNVAVPropNVIDIAArMotionDetected[] = "NVIDIA Ar Motion Detected";
inline constexpr char kNVAVPropNVIDIAArShowBoundingBox[] = "NVIDIA Ar Show Bounding Box";
inline constexpr char kNVAVPropNVIDIAArFaceTrackFrameThreshold[] = "NVIDIA Ar Face Track Frame Threshold";
inline constexpr char kNVAVPropNVIDIAArFaceTrackSensitive[] = "NVIDIA Ar Face Track Sensitive";
inline constexpr char kNVAVPropNVIDIAArFaceTrackFrameIntervalRounds[] = "NVIDIA Ar Face Track Frame Interval Rounds";
// Shares everything up to "Frame Interval " with the name above, and ends in the same word as
// kNVAVPropNVIDIAArFaceTrackSensitive. Just the complete text tells these three apart.
inline constexpr char kNVAVPropNVIDIAArFaceTrackFrameIntervalSensitive[] = "NVIDIA Ar Face Track Frame Interval Sensitive";
// Colour lookup table
inline constexpr char kNVAVPropLUTIntensity[] = "LUT intensity";
// The LUT names have small letters after "LUT", unlike the title case used in most other groups.
inline constexpr char kNVAVPropLUTFilePath[] = "LUT file path";
inline constexpr char kNVAVPropLUTEnabled[] = "LUT enabled";
inline constexpr char kNVAVPropLUTWidth[] = "LUT width";
inline constexpr char kNVAVPropLUTMinDomain[] = "LUT min domain";
// The domain is the span of input values that the table's entries cover. With a minimum of 0 and a
// maximum of 1, an input of 0.5 falls in the middle of the table; with a maximum of 2 it falls at
// a quarter.
inline constexpr char kNVAVPropLUTMaxDomain[] = "LUT max domain";

// ---- Default audio formats: 48 kHz stereo, interleaved, channel mask 0 ----
const NVAVAudioFormat& NVAVAudioFormatStereoInt16();  // sample type 1, 16-bit integer
// A stereo frame takes 2 x 4 = 8 bytes here and 2 x 2 = 4 bytes in the 16-bit format, so one
// second at 48 kHz is 384,000 bytes against 192,000. Sizes worked out for one format do not fit
// the other. The returned reference is to a shared const object, so a caller that needs a
// variation must change a copy.
const NVAVAudioFormat& NVAVAudioFormatStereoFloat();  // sample type 2, 32-bit float
