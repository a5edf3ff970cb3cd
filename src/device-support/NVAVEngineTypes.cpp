#include "device-support/NVAVEngineTypes.h"

#include "portable-core/log/DebugPrint.h"

#include <cstring>

namespace {
constexpr const char* kUnknownText = "(Unknown)";
}

const char* NVAVSourceTypeToString(NVAVSourceType type)
{
    switch (type) {
    case kNVAVSourceTypeUnknown: return "Unknown";
    case kNVAVSourceTypeAVTestGenerator: return "AVTestGenerator";
    case kNVAVSourceTypeAudioDevice: return "AudioDevice";
    case kNVAVSourceTypeAudioDeviceDefault: return "AudioDeviceDefault";
    case kNVAVSourceTypeAudioLoopbackDevice: return "AudioLoopbackDevice";
    case kNVAVSourceTypeAudioTestGenerator: return "AudioTestGenerator";
    case kNVAVSourceTypeVideoTestGenerator: return "VideoTestGenerator";
    case kNVAVSourceTypeD3DCapture: return "D3DCapture";
    case kNVAVSourceTypeVideoCaptureDshow: return "VideoCaptureDshow";
    case kNVAVSourceTypeFilePlayer: return "FilePlayer";
    case kNVAVSourceTypeVirtualCapture: return "VirtualCapture";
    case kNVAVSourceTypeStreamWrap: return "StreamWrap";
    }
    dbgCheckAssertion(false, "NVAVSourceTypeToString", __FILE__, __LINE__);
    return kUnknownText;
}

bool NVAVSourceHasVideo(NVAVSourceType type)
{
    switch (int32_t(type)) {
    case 1:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: return true;
    default: return false;
    }
}

const char* NVAVVideoCompressionToString(NVAVVideoCompression compression)
{
    switch (compression) {
    case kNVAVVideoCompressionNone: return "None";
    case kNVAVVideoCompressionH264: return "H264";
    case kNVAVVideoCompressionHEVC: return "HEVC";
    case kNVAVVideoCompressionAuto: return "Auto";
    }
    dbgCheckAssertion(false, "NVAVVideoCompressionToString", __FILE__, __LINE__);
    return kUnknownText;
}

NVAVVideoCompression NVAVVideoCompressionFromString(const char* text)
{
    static const NVAVVideoCompression kValues[] = {kNVAVVideoCompressionNone, kNVAVVideoCompressionH264,
                                                   kNVAVVideoCompressionHEVC, kNVAVVideoCompressionAuto};
    if (text != nullptr)
        for (NVAVVideoCompression value : kValues)
            if (std::strcmp(text, NVAVVideoCompressionToString(value)) == 0)
                return value;
    dbgCheckAssertion(false, "NVAVVideoCompressionFromString", __FILE__, __LINE__);
    return kNVAVVideoCompressionNone;
}

const char* NVAVVideoEncoderTypeToString(NVAVVideoEncoderType type)
{
    switch (type) {
    case kNVAVVideoEncoderTypeUnknown: return "<unknown>";
    case kNVAVVideoEncoderTypeX264: return "x264";
    case kNVAVVideoEncoderTypeIntel: return "Intel";
    case kNVAVVideoEncoderTypeAMD: return "AMD";
    case kNVAVVideoEncoderTypeNVIDIA: return "NVIDIA";
    case kNVAVVideoEncoderTypeNorvaneCapture: return "Norvane Capture";
    case kNVAVVideoEncoderTypeVideoToolbox: return "VideoToolbox";
    }
    dbgCheckAssertion(false, "NVAVVideoEncoderTypeToString", __FILE__, __LINE__);
    return kUnknownText;
}
