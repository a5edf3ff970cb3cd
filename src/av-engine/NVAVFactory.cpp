#include "av-engine/NVAVFactory.h"

#include "av-engine/NVAVDeviceCoreAudio.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "portable-core/log/DebugPrint.h"

#include <mutex>

namespace {
NPL_DBG_MODULE("NVAVManager");
std::mutex sSinkMakerMutex;
NVAVPlatformSinkMaker sSinkMaker;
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
        return std::make_shared<NVAVSinkAudioRendererAudioUnit>(config);
    NVAVPlatformSinkMaker maker;
    {
        std::lock_guard<std::mutex> lock(sSinkMakerMutex);
        maker = sSinkMaker;
    }
    return maker ? maker(config) : nullptr;
}

void SetPlatformSinkMaker(NVAVPlatformSinkMaker maker)
{
    std::lock_guard<std::mutex> lock(sSinkMakerMutex);
    sSinkMaker = std::move(maker);
}

std::shared_ptr<NVAVFilter> CreateFilterPlatformSpecific(const NVAVFilterConfig& config)
{
    if (config.filterType == NVAVFilterTypePlatform)
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    return {};
}
