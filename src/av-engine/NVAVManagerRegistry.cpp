// The engine manager's registry queries, per-kind records, source lookups and source lists.
#include "av-engine/NVAVManager.h"

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVPipeline.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSource.h"
#include "av-engine/NVAVSourceTest.h"
#include "device-support/NVAVDeviceUSB.h"
#include "device-support/capabilities/NVAVDeviceCapabilitiesManager.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

NPL_DBG_MODULE("NVAVManager");

namespace {

// Whether a source of the kind reads from a capture device, whose path its record then shows:
// the audio devices and the video capture kinds (9 and the unnamed 10 and 11).
bool IsCaptureDeviceSource(NVAVSourceType type)
{
    switch (type) {
    case kNVAVSourceTypeAudioDevice:
    case kNVAVSourceTypeAudioDeviceDefault:
    case kNVAVSourceTypeAudioLoopbackDevice:
    case kNVAVSourceTypeVideoCaptureDshow: return true;
    case kNVAVSourceTypeUnknown:
    case kNVAVSourceTypeAVTestGenerator:
    case kNVAVSourceTypeAudioTestGenerator:
    case kNVAVSourceTypeVideoTestGenerator:
    case kNVAVSourceTypeD3DCapture:
    case kNVAVSourceTypeFilePlayer:
    case kNVAVSourceTypeVirtualCapture:
    case kNVAVSourceTypeStreamWrap: return false;
    }
    const int32_t unnamed = type;
    return unnamed == 10 || unnamed == 11;
}

}  // namespace

NVAVUnitDescriptor NVAVUnitDescriptor::FromSource(const NVAVSourceDescriptor& source)
{
    return {source.name, source.state, source.identifier, source.flag, source.text1, source.text2, source.text3};
}

NVAVSourceDescriptor NVAVUnitDescriptor::ToSource() const
{
    NVAVSourceDescriptor source;
    source.name = friendlyName;
    source.state = kind;
    source.identifier = objectID;
    source.flag = hasOwner;
    source.text1 = ownerName;
    source.text2 = ownerID;
    source.text3 = lookupName;
    return source;
}

std::vector<NVAVUnitDescriptor> NVAVUnitDescriptor::GetChildren() const
{
    return NVAVManager::GetNVAVManager()->GetChildren(objectID);
}

void NVAVManager::AddPipeline(const std::shared_ptr<NVAVUnit>& unit)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    m_pipelineList.push_back(unit);
}

NVAVUnitState NVAVManager::GetUnitState(const NVAVObjectID& id)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetUnitState() : NVAVUnitStateUninitialized;
}

NVAVResult NVAVManager::SetUnitState(const NVAVObjectID& id, NVAVUnitState state)
{
    const auto unit = GetUnit(id);
    return unit ? unit->SetUnitState(state) : NVAVResult(NVAVResult::ErrNotFound);
}

NVAVUnitDescriptor NVAVManager::GetUnitDescriptor(const std::shared_ptr<NVAVUnit>& unit)
{
    NVAVUnitDescriptor descriptor;
    if (!unit)
        return descriptor;
    descriptor.friendlyName = unit->GetFriendlyName();
    if (dynamic_cast<NVAVPipeline*>(unit.get()))
        descriptor.kind = 0;
    else if (dynamic_cast<NVAVSource*>(unit.get()))
        descriptor.kind = 1;
    else if (dynamic_cast<NVAVSink*>(unit.get()))
        descriptor.kind = 2;
    else if (dynamic_cast<NVAVFilter*>(unit.get()))
        descriptor.kind = 3;
    descriptor.objectID = unit->GetObjectID();
    descriptor.hasOwner = unit->GetOwner() != nullptr;
    descriptor.ownerName = unit->GetOwnerName();
    descriptor.ownerID = unit->GetOwnerID();
    descriptor.lookupName = unit->GetLookupName();
    return descriptor;
}

NVAVUnitDescriptor NVAVManager::GetUnitDescriptor(const NVAVObjectID& id)
{
    return GetUnitDescriptor(GetUnit(id));
}

std::vector<NVAVUnitDescriptor> NVAVManager::GetChildren(const NVAVObjectID& id)
{
    std::vector<NVAVUnitDescriptor> children;
    for (const auto& unit : GetActiveUnitList())
        if (unit->GetOwnerID() == id && unit->GetObjectID() != id)  // a unit never is its own child
            children.push_back(GetUnitDescriptor(unit));
    return children;
}

std::vector<NVAVUnitDescriptor> NVAVManager::GetActiveUnits(bool recursive, const std::shared_ptr<NVAVUnit>& unit)
{
    const auto units = GetActiveUnitList();
    std::vector<NVAVUnitDescriptor> descriptors;
    if (unit) {
        for (const auto& child : GetChildren(unit, units, recursive))
            descriptors.push_back(GetUnitDescriptor(child));
        return descriptors;
    }
    for (const auto& entry : units) {
        if (entry->GetOwner())
            continue;
        descriptors.push_back(GetUnitDescriptor(entry));
        if (recursive)
            for (const auto& child : GetChildren(entry, units, true))
                descriptors.push_back(GetUnitDescriptor(child));
    }
    return descriptors;
}

std::vector<NVAVUnitDescriptor> NVAVManager::GetActiveUnits(const NVAVObjectID& id, bool recursive)
{
    return GetActiveUnits(recursive, GetUnit(id));
}

template <class Record, class Make>
std::vector<Record> NVAVManager::QueryKind(const std::list<std::shared_ptr<NVAVUnit>>& list,
                                           const std::shared_ptr<NVAVUnit>& parent, Make make)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    std::vector<Record> records;
    for (const auto& unit : list) {
        Record record;
        if (!make(unit, record))
            continue;
        if (parent && !unit->IsChildOf(parent))
            continue;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<NVAVUnitDescriptor> NVAVManager::GetActivePipelines(const std::shared_ptr<NVAVUnit>& parent)
{
    return QueryKind<NVAVUnitDescriptor>(m_pipelineList, parent, [](const auto& unit, NVAVUnitDescriptor& record) {
        record = GetUnitDescriptor(unit);
        return true;
    });
}

std::vector<NVAVSourceDescriptor> NVAVManager::GetActiveSources(const std::shared_ptr<NVAVUnit>& parent)
{
    return QueryKind<NVAVSourceDescriptor>(m_sourceList, parent, [](const auto& unit, NVAVSourceDescriptor& record) {
        record = GetUnitDescriptor(unit).ToSource();
        if (auto* source = dynamic_cast<NVAVSource*>(unit.get())) {
            record.sourceType = source->GetSourceType();
            record.usage = source->GetSourceUsageType();
        }
        record.devicePath = unit->GetStringProperty(kNVAVPropDevicePath);
        return true;
    });
}

std::vector<NVAVFilterDescriptor> NVAVManager::GetActiveFilters(const std::shared_ptr<NVAVUnit>& parent)
{
    return QueryKind<NVAVFilterDescriptor>(m_filterList, parent, [](const auto& unit, NVAVFilterDescriptor& record) {
        static_cast<NVAVUnitDescriptor&>(record) = GetUnitDescriptor(unit);
        if (auto* filter = dynamic_cast<NVAVFilterInterface*>(unit.get()))
            record.filterType = filter->GetFilterType();
        return true;
    });
}

std::vector<NVAVSinkDescriptor> NVAVManager::GetActiveSinks(const std::shared_ptr<NVAVUnit>& parent)
{
    return QueryKind<NVAVSinkDescriptor>(m_sinkList, parent, [](const auto& unit, NVAVSinkDescriptor& record) {
        static_cast<NVAVUnitDescriptor&>(record) = GetUnitDescriptor(unit);
        if (auto* sink = dynamic_cast<NVAVSinkInterface*>(unit.get())) {
            record.sinkType = sink->GetSinkType();
            record.sinkOption = sink->GetSinkOption();
        }
        return true;
    });
}

std::vector<NVAVSinkDescriptor> NVAVManager::GetActiveRecorders(const std::shared_ptr<NVAVUnit>& parent)
{
    return QueryKind<NVAVSinkDescriptor>(m_sinkList, parent, [](const auto& unit, NVAVSinkDescriptor& record) {
        auto* sink = dynamic_cast<NVAVSinkInterface*>(unit.get());
        if (sink == nullptr || sink->GetSinkType() != 2)
            return false;
        static_cast<NVAVUnitDescriptor&>(record) = GetUnitDescriptor(unit);
        record.sinkType = sink->GetSinkType();
        record.path = unit->GetStringProperty(kNVAVPropRecordingFullPath);
        return true;
    });
}

std::vector<NVAVUnitDescriptor> NVAVManager::GetActivePipelines(const NVAVObjectID& parentID)
{
    return GetActivePipelines(GetUnit(parentID));
}
std::vector<NVAVSourceDescriptor> NVAVManager::GetActiveSources(const NVAVObjectID& parentID)
{
    return GetActiveSources(GetUnit(parentID));
}
std::vector<NVAVFilterDescriptor> NVAVManager::GetActiveFilters(const NVAVObjectID& parentID)
{
    return GetActiveFilters(GetUnit(parentID));
}
std::vector<NVAVSinkDescriptor> NVAVManager::GetActiveSinks(const NVAVObjectID& parentID)
{
    return GetActiveSinks(GetUnit(parentID));
}
std::vector<NVAVSinkDescriptor> NVAVManager::GetActiveRecorders(const NVAVObjectID& parentID)
{
    return GetActiveRecorders(GetUnit(parentID));
}

NVAVResult NVAVManager::GetPipeline(const std::shared_ptr<NVAVUnit>& unit, std::shared_ptr<NVAVPipeline>* pipeline)
{
    if (!unit || pipeline == nullptr)
        return NVAVResult::ErrNullPointer;
    for (auto current = unit; current; current = current->GetOwner()) {
        if (auto found = std::dynamic_pointer_cast<NVAVPipeline>(current)) {
            *pipeline = std::move(found);
            return NVAVResult::Ok;
        }
        if (current->IsOwnedBy(*current))  // a unit that owns itself ends the walk
            break;
    }
    return NVAVResult::ErrNotFound;
}

NVAVResult NVAVManager::GetPipelineByID(const NVAVObjectID& id, std::shared_ptr<NVAVPipeline>* pipeline)
{
    if (pipeline == nullptr)
        return NVAVResult::ErrNullPointer;
    CNplThreadMutexLock lock(m_unitsMutex);
    for (const auto& unit : m_pipelineList)
        if (unit->GetObjectID() == id)
            if (auto found = std::dynamic_pointer_cast<NVAVPipeline>(unit)) {
                *pipeline = std::move(found);
                return NVAVResult::Ok;
            }
    return NVAVResult::ErrNotFound;
}

NVAVResult NVAVManager::GetMainSourceForPipeline(const NVAVObjectID& pipelineID, NVAVSourceDescriptor& source)
{
    std::vector<const NVAVSourceDescriptor*> candidates;
    const auto sources = GetActiveSources(pipelineID);
    for (const auto& record : sources) {
        const NVAVUnitDescriptor owner = GetUnitDescriptor(record.text2);
        const bool ownerMissing = owner == NVAVUnitDescriptor{};
        bool candidate = record.usage == 1 && (ownerMissing || owner.kind != 1);
        for (const auto& child : GetChildren(record.identifier))
            if (child.kind == 1 && child.ownerID == record.identifier)
                candidate = true;
        if (candidate)
            candidates.push_back(&record);
    }
    if (candidates.size() > 1)
        NPL_ERR("pipeline <%s> has %zu main sources", pipelineID.c_str(), candidates.size());
    if (candidates.empty())
        return NVAVResult::ErrInvalidState;
    source = *candidates.front();
    return NVAVResult::Ok;
}

NVAVSourceDescriptor NVAVManager::GetMainSourceForPipeline(const NVAVObjectID& pipelineID)
{
    NVAVSourceDescriptor source;
    GetMainSourceForPipeline(pipelineID, source);
    return source;
}

NVAVResult NVAVManager::GetSidevoxSourceForPipeline(const NVAVObjectID& pipelineID, NVAVSourceDescriptor& source)
{
    std::vector<NVAVSourceDescriptor> candidates;
    for (const auto& record : GetActiveSources(pipelineID))
        if (record.usage == 2)
            candidates.push_back(record);
    if (candidates.size() > 1)
        NPL_ERR("pipeline <%s> has %zu live-commentary sources", pipelineID.c_str(), candidates.size());
    if (candidates.empty())
        return NVAVResult::ErrInvalidState;
    source = candidates.front();
    return NVAVResult::Ok;
}

NVAVSourceDescriptor NVAVManager::GetSidevoxSourceForPipeline(const NVAVObjectID& pipelineID)
{
    NVAVSourceDescriptor source;
    GetSidevoxSourceForPipeline(pipelineID, source);
    return source;
}

std::vector<NVAVSourceDescriptor> NVAVManager::GetAudioSourcesForPipeline(const NVAVObjectID& pipelineID)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    std::vector<NVAVSourceDescriptor> records;
    for (const auto& pipeline : m_pipelineList) {
        if (pipeline->GetObjectID() != pipelineID)
            continue;
        for (const auto& unit : m_sourceList) {
            if (unit->GetOwner() != pipeline)
                continue;
            NVAVSourceDescriptor record = GetUnitDescriptor(unit).ToSource();
            if (auto* source = dynamic_cast<NVAVSource*>(unit.get())) {
                record.sourceType = source->GetSourceType();
                if (IsCaptureDeviceSource(record.sourceType))
                    record.devicePath = unit->GetStringProperty(kNVAVPropDevicePath);
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

void NVAVManager::GetAllSources()
{
    auto sources = GetAvailableSourcesPlatformSpecific();
    for (auto& source : NVAVSourceTest::EnumDevices())
        sources.push_back(std::move(source));
    CNplThreadMutexLock lock(m_sourcesMutex);
    m_allSources = std::move(sources);
}

void NVAVManager::SetAllowAllSources(bool allow)
{
    auto& capabilities = NVAVDeviceCapabilitiesManager::GetNVAVDeviceCapabilitiesManager();
    if (!capabilities.IsInitialized() && !capabilities.Init("").Succeeded())
        NPL_ERR("device capabilities could not be loaded");
    capabilities.SetAllowAllDevices(allow);
    m_sourceListChanged.exchange(true);
}

std::vector<NVAVSourceDescriptor> NVAVManager::GetAvailableSources(NVAVSourceType type, int32_t usage, bool force)
{
    bool empty;
    {
        CNplThreadMutexLock lock(m_sourcesMutex);
        empty = m_allSources.empty();
    }
    if (m_sourceListChanged.load() || force || empty) {
        GetAllSources();
        std::vector<NVAVSourceDescriptor> copy;
        {
            CNplThreadMutexLock lock(m_sourcesMutex);
            copy = m_allSources;
        }
        const NVAVSourceSelector selector = m_engineSettings.primarySource;
        if (selector.deviceType == kNVAVSourceTypeVirtualCapture) {
            bool listed = false;
            for (const auto& record : copy)
                listed |= record.sourceType == kNVAVSourceTypeVirtualCapture && record.devicePath == selector.devicePath;
            if (!listed) {
                NVAVSourceDescriptor record;
                record.sourceType = kNVAVSourceTypeVirtualCapture;
                record.usage = 1;
                record.number = 0;
                record.name = kVirtualCaptureName;
                record.devicePath = selector.devicePath;
                copy.push_back(std::move(record));
            }
        }
        auto& capabilities = NVAVDeviceCapabilitiesManager::GetNVAVDeviceCapabilitiesManager();
        std::vector<NVAVSourceDescriptor> available;
        for (auto& record : copy) {
            if (record.sourceType == 9 || record.sourceType == 10) {
                const NVAVDeviceID1 id = NVAV_GetNorvaneDeviceIdFromDevicePath(record.devicePath);
                if (!capabilities.IsDeviceSupported(id))
                    continue;
                NVAVDeviceID1 model = id;
                model.locationID = 0;
                std::shared_ptr<NVAVDeviceCapabilitiesVideoCapture> record2 =
                    std::make_shared<NVAVDeviceCapabilitiesVideoCapture>();
                if (capabilities.GetDeviceCapabilities(model, record2).Succeeded())
                    record.number = int32_t(record2->deviceType);
            }
            available.push_back(record);
        }
        CNplThreadMutexLock lock(m_sourcesMutex);
        m_availableSources = std::move(available);
        m_sourceListChanged.exchange(false);
        NPL_INF("#### Device Observer: Update source list - found %d sources", int(m_availableSources.size()));
    }
    CNplThreadMutexLock lock(m_sourcesMutex);
    if (type == 0 && usage == 0)
        return m_availableSources;
    std::vector<NVAVSourceDescriptor> records;
    for (const auto& record : m_availableSources)
        if ((type == 0 || record.sourceType == type) && (usage == 0 || record.usage == usage))
            records.push_back(record);
    return records;
}
