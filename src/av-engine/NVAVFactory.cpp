#include "av-engine/NVAVFactory.h"

#include "av-engine/NVAVDeviceCoreAudio.h"
#include "av-engine/NVAVFilter.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVAVManager");
}

NVAVResult InitManagerPlatformSpecific()
{
    return NVAVResult::Ok;
}

void DeinitManagerPlatformSpecific() {}

void DestroyManagerPlatformSpecific() {}

void LogAdditionalSystemInfo() {}

std::vector<NVAVObjectPtr> RegisterDeviceObserverSubjectsPlatformSpecific()
{
    return {};
}

std::vector<NVAVSourceDescriptor> GetAvailableSourcesPlatformSpecific()
{
    return NVAVDeviceCoreAudio::EnumDeviceSources();
}

std::shared_ptr<NVAVSource> CreateSourcePlatformSpecific(const NVAVSourceConfig&)
{
    return {};
}

std::shared_ptr<NVAVSink> CreateSinkPlatformSpecific(const NVAVSinkConfig& config)
{
    if (config.sinkType == NVAVSinkTypeAudioRenderer)
        NPL_DBG("no audio-renderer sink on this platform yet");
    return {};
}

std::shared_ptr<NVAVFilter> CreateFilterPlatformSpecific(const NVAVFilterConfig& config)
{
    if (config.filterType == NVAVFilterTypePlatform)
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    return {};
}
