// What the preview pipeline is made from, and what the manager keeps of a stopped preview to
// start it again.
//
// Threads: values; the manager's caller thread.
#pragma once

#include "device-support/NVAVEngineTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// Bit set: 1 adds the Castlane NDI output to the preview, 2 the Castlane IPC output.
enum NVAVCastlaneMode : int32_t {
    NVAVCastlaneModeNone = 0,
    NVAVCastlaneModeNDI = 1,
    NVAVCastlaneModeIPC = 2,
};

// 1 is the preview pipeline, the only type the manager looks for.
enum NVAVPipelineType : int32_t {
    NVAVPipelineTypeUnknown = 0,
    NVAVPipelineTypePreview = 1,
};

struct NVAVPreviewPipelineConfig {
    uint8_t kind = 0;          // carried only (1 from the manager)
    void* view = nullptr;      // the preview target handed to the preview sink
    bool startFlag = false;    // carried only; given back to StartPreview on a restart
    uint8_t reserved = 0;
    NVAVCastlaneMode castlaneMode = NVAVCastlaneModeNone;
    bool virtualCamera = false;  // carried only
    bool sidevoxActive = false;
    bool sidevoxMonitoring = false;
    NVAVSourceType sourceType = kNVAVSourceTypeUnknown;  // 0: no main source
    int32_t usageType = 1;
    std::string devicePath;
};

// The configuration of the preview that StopCurrentPipelines stopped.
struct NVAVPipelineRestartConfig {
    bool restartPreview = false;
    bool secondFlag = false;  // never set
    std::unique_ptr<NVAVPreviewPipelineConfig> config = std::make_unique<NVAVPreviewPipelineConfig>();

    void Reset()
    {
        restartPreview = false;
        secondFlag = false;
        config = std::make_unique<NVAVPreviewPipelineConfig>();
    }
};
