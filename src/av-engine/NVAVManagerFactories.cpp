// The engine manager's unit factories: sources, sinks and filters by configuration, hung under
// an optional parent, optionally initialised and registered; and the look-ups by type.
#include "av-engine/NVAVManager.h"

#include "av-engine/NVAVAudioConverter.h"
#include "av-engine/NVAVAudioLevelmeter.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVFilterDelay.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSinkPreview.h"
#include "av-engine/NVAVSource.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

NPL_DBG_MODULE("NVAVManager_Factories");

namespace {

void ProgrammingError(const char* what, int32_t type)
{
    NPL_ERR("no %s of type %d", what, int(type));
    dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
}

std::shared_ptr<NVAVFilter> CreatePortableFilter(const NVAVFilterConfig& config)
{
    switch (config.filterType) {
    case NVAVFilterTypeAudioConverter: return std::make_shared<NVAVAudioConverter>(config);
    case NVAVFilterTypeAudioMixerPCM: return std::make_shared<NVAVAudioMixerPCM>(config);
    case NVAVFilterTypeDelay: return std::make_shared<NVAVFilterDelay>(config);
    case NVAVFilterTypeAudioLevelmeter: return std::make_shared<NVAVAudioLevelmeter>(config);
    case NVAVFilterTypeProcessor: return std::make_shared<NVAVProcessor>(config);
    default:
        ProgrammingError("filter", config.filterType);
        return nullptr;
    }
}

template <class Unit>
void Attach(const std::shared_ptr<Unit>& unit, const std::shared_ptr<NVAVUnit>& parent)
{
    if (parent)
        parent->AddChildUnit(unit);
    unit->SetOwner(parent);
}

}  // namespace

NVAVResult NVAVManager::CreateSourceStatic(const NVAVSourceConfig& config, std::shared_ptr<NVAVSource>& source,
                                           const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    auto unit = CreateSourcePlatformSpecific(config);
    if (!unit) {
        ProgrammingError("source", config.sourceType);
        return NVAVResult::ErrUnknown;
    }
    Attach(unit, parent);
    NVAVResult result = init ? unit->InitSource(PinTypePull) : NVAVResult(NVAVResult::Ok);
    if (result.Succeeded())
        source = std::move(unit);
    return result;
}

NVAVResult NVAVManager::CreateSinkStatic(const NVAVSinkConfig& config, std::shared_ptr<NVAVSink>& sink,
                                         const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    std::shared_ptr<NVAVSink> unit = CreateSinkPlatformSpecific(config);
    if (!unit) {
        if (config.sinkType == NVAVSinkTypePreview)
            unit = std::make_shared<NVAVSinkPreview>(config);
        else
            ProgrammingError("sink", config.sinkType);
    }
    if (!unit)
        return NVAVResult::ErrUnknownUnit;
    Attach(unit, parent);
    NVAVResult result = init ? unit->Init() : NVAVResult(NVAVResult::Ok);
    if (result.Succeeded())
        sink = std::move(unit);
    else if (parent)
        parent->RemoveChildUnit(unit);
    return result;
}

NVAVResult NVAVManager::CreateFilterStatic(const NVAVFilterConfig& config, std::shared_ptr<NVAVFilter>& filter,
                                           const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    std::shared_ptr<NVAVFilter> unit = CreateFilterPlatformSpecific(config);
    if (!unit)
        unit = CreatePortableFilter(config);
    if (!unit)
        return NVAVResult::ErrUnknownUnit;
    Attach(unit, parent);
    NVAVResult result = init ? unit->Init() : NVAVResult(NVAVResult::Ok);
    if (result.Succeeded())
        filter = std::move(unit);
    return result;
}

NVAVResult NVAVManager::CreateSource(const NVAVSourceConfig& config, std::shared_ptr<NVAVSource>& source,
                                     const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    std::shared_ptr<NVAVSource> made;
    NVAVResult result = CreateSourceStatic(config, made, parent, init);
    if (result.Succeeded()) {
        AddSource(made);
        source = std::move(made);
    }
    return result;
}

NVAVResult NVAVManager::CreateSink(const NVAVSinkConfig& config, std::shared_ptr<NVAVSink>& sink,
                                   const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    std::shared_ptr<NVAVSink> made;
    NVAVResult result = CreateSinkStatic(config, made, parent, init);
    if (result.Succeeded()) {
        AddSink(made);
        sink = std::move(made);
    }
    return result;
}

NVAVResult NVAVManager::CreateFilter(const NVAVFilterConfig& config, std::shared_ptr<NVAVFilter>& filter,
                                     const std::shared_ptr<NVAVUnit>& parent, bool init)
{
    std::shared_ptr<NVAVFilter> made;
    NVAVResult result = CreateFilterStatic(config, made, parent, init);
    if (result.Succeeded()) {
        AddFilter(made);
        filter = std::move(made);
    }
    return result;
}

NVAVResult NVAVManager::FindSource(NVAVSourceType type, int32_t usage, std::shared_ptr<NVAVSource>& source,
                                   const std::shared_ptr<NVAVUnit>& parent)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    for (const auto& unit : m_sourceList) {
        auto candidate = std::dynamic_pointer_cast<NVAVSource>(unit);
        if (!candidate || (type != 0 && candidate->GetSourceType() != type) ||
            (usage != 0 && candidate->GetSourceUsageType() != usage) || (parent && !candidate->IsChildOf(parent)))
            continue;
        source = std::move(candidate);
        return NVAVResult::Ok;
    }
    return NVAVResult::ErrNotFound;
}

NVAVResult NVAVManager::FindSink(NVAVSinkType type, std::shared_ptr<NVAVSink>& sink,
                                 const std::shared_ptr<NVAVUnit>& parent, const std::string& name)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    for (const auto& unit : m_sinkList) {
        auto candidate = std::dynamic_pointer_cast<NVAVSink>(unit);
        if (!candidate || candidate->GetSinkType() != type || (parent && !candidate->IsChildOf(parent)) ||
            (!name.empty() && candidate->GetLookupName() != name))
            continue;
        sink = std::move(candidate);
        return NVAVResult::Ok;
    }
    return NVAVResult::ErrNotFound;
}

NVAVResult NVAVManager::FindFilter(NVAVFilterType type, std::shared_ptr<NVAVFilter>& filter,
                                   const std::shared_ptr<NVAVUnit>& parent, const std::string& name)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    for (const auto& unit : m_filterList) {
        auto candidate = std::dynamic_pointer_cast<NVAVFilter>(unit);
        if (!candidate || candidate->GetFilterType() != type || (parent && !candidate->IsChildOf(parent)) ||
            (!name.empty() && candidate->GetLookupName() != name))
            continue;
        filter = std::move(candidate);
        return NVAVResult::Ok;
    }
    return NVAVResult::ErrNotFound;
}
