// The engine's small enumerations of source kinds, video compressions and video encoders,
// with their texts for logs and settings.
//
// Threads: pure functions over constant tables; any thread.
#pragma once

#include <cstdint>

enum NVAVSourceType : int32_t {
    kNVAVSourceTypeUnknown = 0,
    kNVAVSourceTypeAVTestGenerator = 1,
    kNVAVSourceTypeAudioDevice = 2,
    kNVAVSourceTypeAudioDeviceDefault = 3,
    kNVAVSourceTypeAudioLoopbackDevice = 4,
    kNVAVSourceTypeAudioTestGenerator = 6,
    kNVAVSourceTypeVideoTestGenerator = 7,
    kNVAVSourceTypeD3DCapture = 8,
    kNVAVSourceTypeVideoCaptureDshow = 9,
    kNVAVSourceTypeFilePlayer = 12,
    kNVAVSourceTypeVirtualCapture = 13,
    kNVAVSourceTypeStreamWrap = 14,
};

enum NVAVVideoCompression : int32_t {
    kNVAVVideoCompressionNone = 0,
    kNVAVVideoCompressionH264 = 1,
    kNVAVVideoCompressionHEVC = 2,
    kNVAVVideoCompressionAuto = 3,
};

enum NVAVVideoEncoderType : int32_t {
    kNVAVVideoEncoderTypeUnknown = 0,
    kNVAVVideoEncoderTypeX264 = 1,
    kNVAVVideoEncoderTypeIntel = 2,
    kNVAVVideoEncoderTypeAMD = 3,
    kNVAVVideoEncoderTypeNVIDIA = 4,
    kNVAVVideoEncoderTypeNorvaneCapture = 5,  // the encoder inside the maker's capture device
    kNVAVVideoEncoderTypeVideoToolbox = 6,
};

// Constant texts that live for the whole run; "(Unknown)" for a value without one.
const char* NVAVSourceTypeToString(NVAVSourceType type);
bool NVAVSourceHasVideo(NVAVSourceType type);
const char* NVAVVideoCompressionToString(NVAVVideoCompression compression);
// Exact, case-sensitive match of "None", "H264", "HEVC", "Auto"; anything else gives None.
NVAVVideoCompression NVAVVideoCompressionFromString(const char* text);
const char* NVAVVideoEncoderTypeToString(NVAVVideoEncoderType type);
