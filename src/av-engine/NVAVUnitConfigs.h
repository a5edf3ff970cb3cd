// The configuration records units are made from: a source, a sink or a filter configuration.
//
// Threads: values; any thread.
#pragma once

#include "device-support/NVAVEngineTypes.h"

#include <cstdint>
#include <string>

enum NVAVSinkType : int32_t {
    NVAVSinkTypeUnknown = 0,
    NVAVSinkTypePreview = 1,
    NVAVSinkTypeVideoRenderer = 3,
    NVAVSinkTypeVideoRendererAlternative = 4,
    NVAVSinkTypeAudioRenderer = 5,
    NVAVSinkTypeAudioRendererAlternative = 6,
    NVAVSinkTypeCastlaneNDI = 8,
    NVAVSinkTypeCastlaneIPC = 9,
};

enum NVAVFilterType : int32_t {
    NVAVFilterTypeUnknown = 0,
    NVAVFilterTypeProcessor = 1,
    NVAVFilterTypePlatform = 5,
    NVAVFilterTypeAudioConverter = 6,
    NVAVFilterTypeAudioEncoder = 7,
    NVAVFilterTypeAudioMixerPCM = 8,
    NVAVFilterTypeDelay = 9,
    NVAVFilterTypeAudioLevelmeter = 10,
};

struct NVAVSourceConfig {
    NVAVSourceType sourceType = kNVAVSourceTypeUnknown;
    int32_t usageType = 0;  // 0: any
    std::string devicePath;
};

struct NVAVSinkConfig {
    NVAVSinkType sinkType = NVAVSinkTypeUnknown;
    int32_t mediaKind = 2;     // 0 audio, 1 video, 2 both
    void* view = nullptr;      // the platform view a preview sink draws into
    bool blockingInput = false;
    bool sinkOption = false;   // carried and reported by the sink (GetSinkOption)
};

struct NVAVFilterConfig {
    NVAVFilterType filterType = NVAVFilterTypeUnknown;
    bool blockingInput = false;
};
