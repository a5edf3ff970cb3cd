/*
 * Supplies the platform-specific part of the manager: it lists Core Audio sources and creates
 * sources, sinks and filters through makers installed at run time. The three makers are shared
 * state under one mutex; creation copies a maker under the lock and calls the copy afterwards.
 * Until a maker is set, its creation call returns null, except for audio renderer sinks, which are
 * built here directly.
 */
#include "av-engine/NVAVFactory.h"

#include "av-engine/NVAVDeviceCoreAudio.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "portable-core/log/DebugPrint.h"

#include <mutex>

namespace {
NPL_DBG_MODULE("NVAVManager");
std::mutex sMakerMutex;
NVAVPlatformSourceMaker sSourceMaker;
NVAVPlatformSinkMaker sSinkMaker;
NVAVPlatformFilterMaker sFilterMaker;

// Returns a copy so that the maker runs unlocked and may itself call these functions without
// deadlocking on the non-recursive mutex. A replaced maker can therefore still be running after
// its setter has returned.
template <class Maker>
Maker Take(const Maker& maker)
{
    std::lock_guard<std::mutex> lock(sMakerMutex);
    return maker;
}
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

std::shared_ptr<NVAVSource> CreateSourcePlatformSpecific(const NVAVSourceConfig& config)
{
    const auto maker = Take(sSourceMaker);
    return maker ? maker(config) : nullptr;
}

std::shared_ptr<NVAVSink> CreateSinkPlatformSpecific(const NVAVSinkConfig& config)
{
    // Tested first, so an installed sink maker is never asked for an audio renderer.
    if (config.sinkType == NVAVSinkTypeAudioRenderer)
        return std::make_shared<NVAVSinkAudioRendererAudioUnit>(config);
    const auto maker = Take(sSinkMaker);
    return maker ? maker(config) : nullptr;
}

void SetPlatformSourceMaker(NVAVPlatformSourceMaker maker)
{
    std::lock_guard<std::mutex> lock(sMakerMutex);
    sSourceMaker = std::move(maker);
}

void SetPlatformSinkMaker(NVAVPlatformSinkMaker maker)
{
    std::lock_guard<std::mutex> lock(sMakerMutex);
    sSinkMaker = std::move(maker);
}

void SetPlatformFilterMaker(NVAVPlatformFilterMaker maker)
{
    std::lock_guard<std::mutex> lock(sMakerMutex);
    sFilterMaker = std::move(maker);
}

std::shared_ptr<NVAVFilter> CreateFilterPlatformSpecific(const NVAVFilterConfig& config)
{
    const auto maker = Take(sFilterMaker);
    if (auto filter = maker ? maker(config) : nullptr)
        return filter;
    // Reached when no maker is set or the maker returned null. Only the platform type raises the
    // assertion; other types return null quietly.
    if (config.filterType == NVAVFilterTypePlatform)
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    return {};
}
