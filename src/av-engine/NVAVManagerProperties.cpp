// The engine manager's property access by object id, observer registration across the
// registered units' classes, and the JSON views of the unit tree.
#include "av-engine/NVAVManager.h"

#include "av-engine/KVCMap.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVUnit.h"
#include "device-support/geometry/NVCGeometryTypes.h"
#include "portable-core/log/DebugPrint.h"

#include <nlohmann/json.hpp>

#include <algorithm>

NPL_DBG_MODULE("NVAVManager");

namespace {
bool Same(const NVCSizeInteger& a, const NVCSizeInteger& b)
{
    return a.width == b.width && a.height == b.height;
}
template <class Value>
bool Same(const Value& a, const Value& b)
{
    return a == b;
}

const char* TriStateText(NVAVTriState value)
{
    switch (value) {
    case NVAVTriState::True: return "True";
    case NVAVTriState::False: return "False";
    default: return "Undefined";
    }
}
}  // namespace

std::vector<NVAVPropertyInfo> NVAVManager::GetObjectProperties(const NVAVObjectID& id)
{
    std::vector<NVAVPropertyInfo> properties;
    const auto unit = GetUnit(id);
    const KVCMap* map = unit ? unit->GetPropertyMap() : nullptr;
    if (map == nullptr)
        return properties;
    for (const auto& [name, property] : *map)
        properties.push_back({name, property->GetType(), property->GetAccessMode() == KVCPropertyMode::ReadOnly});
    std::sort(properties.begin(), properties.end(),
              [](const NVAVPropertyInfo& a, const NVAVPropertyInfo& b) { return a.name < b.name; });
    return properties;
}

bool NVAVManager::IsReadOnlyProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->IsReadOnlyProperty(name) : false;
}

bool NVAVManager::HasProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->HasProperty(name) : false;
}

// One rule for the typed writes: log a change (unless the name is the type's quiet one), then
// set unforced, which compares, stores and notifies itself.
template <class Value, class Read, class Write, class Format>
void NVAVManager::SetLogged(const NVAVObjectID& id, std::string_view name, const Value& value, const char* quiet,
                            Read read, Write write, Format format)
{
    const auto unit = GetUnit(id);
    if (!unit)
        return;
    if (quiet == nullptr || name != quiet) {
        const Value current = read(*unit);
        if (!Same(current, value))
            format(unit->GetFriendlyName(), std::string(name));
    }
    write(*unit);
}

void NVAVManager::SetIntProperty(const NVAVObjectID& id, std::string_view name, int64_t value)
{
    SetLogged(
        id, name, value, kNVAVPropCmdRender, [&](NVAVUnit& u) { return u.GetIntProperty(name); },
        [&](NVAVUnit& u) { u.SetIntProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %lld", unit.c_str(), key.c_str(), static_cast<long long>(value));
        });
}

int64_t NVAVManager::GetIntProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetIntProperty(name) : 0;
}

void NVAVManager::SetDoubleProperty(const NVAVObjectID& id, std::string_view name, double value)
{
    // NaN is never equal, so it is logged every time.
    SetLogged(
        id, name, value, nullptr, [&](NVAVUnit& u) { return u.GetDoubleProperty(name); },
        [&](NVAVUnit& u) { u.SetDoubleProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %.6f", unit.c_str(), key.c_str(), value);
        });
}

double NVAVManager::GetDoubleProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetDoubleProperty(name) : 0.0;
}

void NVAVManager::SetStringProperty(const NVAVObjectID& id, std::string_view name, const std::string& value)
{
    SetLogged(
        id, name, value, nullptr, [&](NVAVUnit& u) { return u.GetStringProperty(name); },
        [&](NVAVUnit& u) { u.SetStringProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %s", unit.c_str(), key.c_str(), value.c_str());
        });
}

std::string NVAVManager::GetStringProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetStringProperty(name) : std::string();
}

void NVAVManager::SetJsonProperty(const NVAVObjectID& id, std::string_view name, const std::string& value)
{
    if (const auto unit = GetUnit(id))
        unit->SetJsonProperty(name, value, false);
}

std::string NVAVManager::GetJsonProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetJsonProperty(name) : std::string();
}

void NVAVManager::SetSizeProperty(const NVAVObjectID& id, std::string_view name, const NVCSizeInteger& value)
{
    SetLogged(
        id, name, value, kNVAVPropVideoRendererWindowSize, [&](NVAVUnit& u) { return u.GetSizeProperty(name); },
        [&](NVAVUnit& u) { u.SetSizeProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %dx%d", unit.c_str(), key.c_str(), int(value.width), int(value.height));
        });
}

NVCSizeInteger NVAVManager::GetSizeProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetSizeProperty(name) : NVCSizeInteger{};
}

void NVAVManager::SetBoolProperty(const NVAVObjectID& id, std::string_view name, bool value)
{
    SetLogged(
        id, name, value, kNVAVPropCmdDumpPinStatistics, [&](NVAVUnit& u) { return u.GetBoolProperty(name); },
        [&](NVAVUnit& u) { u.SetBoolProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %s", unit.c_str(), key.c_str(), value ? "true" : "false");
        });
}

bool NVAVManager::GetBoolProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetBoolProperty(name) : false;
}

void NVAVManager::SetTriStateProperty(const NVAVObjectID& id, std::string_view name, NVAVTriState value)
{
    SetLogged(
        id, name, value, nullptr, [&](NVAVUnit& u) { return u.GetTriStateProperty(name); },
        [&](NVAVUnit& u) { u.SetTriStateProperty(name, value, false); },
        [&](const std::string& unit, const std::string& key) {
            NPL_INF("%-32s: %s -> %s", unit.c_str(), key.c_str(), TriStateText(value));
        });
}

NVAVTriState NVAVManager::GetTriStateProperty(const NVAVObjectID& id, std::string_view name)
{
    const auto unit = GetUnit(id);
    return unit ? unit->GetTriStateProperty(name) : NVAVTriState::Undefined;
}

void NVAVManager::ExecuteCommandProperty(const NVAVObjectID& id, std::string_view name)
{
    NPL_INF("%s: Execute %s ", id.c_str(), std::string(name).c_str());
    if (const auto unit = GetUnit(id))
        unit->ExecuteCommandProperty(name);
}

// The registration sits on the class-wide descriptor, which refuses an equal one: each distinct
// descriptor is reached once, and later units of the class are observed too.
template <class Item>
void NVAVManager::ForEachDescriptor(std::string_view name, Item item)
{
    const std::string_view key = name.empty() ? std::string_view(kNVAVPropCommonObserver) : name;
    for (const auto& unit : GetActiveUnitList())
        if (const KVCMap* map = unit->GetPropertyMap())
            if (KVCProperty* property = map->Find(key))
                item(*property);
}

void NVAVManager::AddObserver(const std::shared_ptr<KVObserver>& observer, std::string_view name)
{
    KVOItem registration;
    registration.weakObserver = observer;
    ForEachDescriptor(name, [&](KVCProperty& property) { property.AddObserver(registration); });
}

void NVAVManager::RemoveObserver(const std::shared_ptr<KVObserver>& observer, std::string_view name)
{
    KVOItem registration;
    registration.weakObserver = observer;
    ForEachDescriptor(name, [&](KVCProperty& property) { property.RemoveObserver(registration); });
}

void NVAVManager::AddRawObserver(KVObserver* observer, std::string_view name)
{
    KVOItem registration;
    registration.observer = observer;
    ForEachDescriptor(name, [&](KVCProperty& property) { property.AddObserver(registration); });
}

void NVAVManager::RemoveRawObserver(KVObserver* observer, std::string_view name)
{
    KVOItem registration;
    registration.observer = observer;
    ForEachDescriptor(name, [&](KVCProperty& property) { property.RemoveObserver(registration); });
}

nlohmann::json NVAVManager::GetUnitNameIDAsJson(NVAVObjectID id)
{
    const auto children = GetChildren(id);
    const NVAVUnitDescriptor descriptor = GetUnitDescriptor(id);
    nlohmann::json document = {{"Unit Name", descriptor.friendlyName}, {"Unit ID", descriptor.objectID}};
    if (!children.empty()) {
        nlohmann::json units = nlohmann::json::array();
        for (const auto& child : children)
            units.push_back(GetUnitNameIDAsJson(child.objectID));
        document["ChildUnits"] = std::move(units);
    }
    return document;
}

nlohmann::json NVAVManager::GetPreviewPipelineNameIDAsJson()
{
    const NVAVObjectID id = GetPreviewPipelineID();
    return id.empty() ? nlohmann::json() : GetUnitNameIDAsJson(id);
}

nlohmann::json NVAVManager::GetUnitPropertiesAsJson(NVAVUnitDescriptor descriptor)
{
    nlohmann::json document = nlohmann::json::object();
    document["Unit Parent"] = descriptor.hasOwner ? descriptor.ownerName : std::string();
    if (descriptor.objectID.empty())
        return document;
    const auto unit = GetUnit(descriptor.objectID);
    const KVCMap* map = unit ? unit->GetPropertyMap() : nullptr;
    if (map == nullptr)
        return document;
    for (const auto& info : GetObjectProperties(descriptor.objectID)) {
        KVCProperty* property = map->Find(info.name);
        if (property == nullptr)
            continue;
        NVAVObject* object = unit.get();
        switch (property->GetType()) {
        case NVAVPropertyType::Integer: document[info.name] = property->GetInt(object); break;
        case NVAVPropertyType::Double: document[info.name] = property->GetDouble(object); break;
        case NVAVPropertyType::String: document[info.name] = property->GetString(object); break;
        case NVAVPropertyType::JSON: document[info.name] = property->GetJson(object); break;
        case NVAVPropertyType::Size: document[info.name] = property->GetSize(object).toString(); break;
        case NVAVPropertyType::Bool: document[info.name] = property->GetBool(object); break;
        case NVAVPropertyType::TriState: document[info.name] = TriStateText(property->GetValue(object)); break;
        case NVAVPropertyType::Data: {
            nlohmann::json bytes = nlohmann::json::array();
            for (uint8_t byte : property->GetData(object))
                bytes.push_back(static_cast<unsigned>(byte));
            document[info.name] = std::move(bytes);
            break;
        }
        case NVAVPropertyType::Observer: document[info.name] = uint64_t(property->GetObserverCount()); break;
        default: break;  // Rect and None are left out
        }
    }
    return document;
}

nlohmann::json NVAVManager::GetUnitPropertyiesAsJson(NVAVObjectID id)
{
    const auto children = GetChildren(id);
    nlohmann::json document = GetUnitPropertiesAsJson(GetUnitDescriptor(id));
    if (!children.empty()) {
        nlohmann::json units = nlohmann::json::array();
        for (const auto& child : children)
            units.push_back(GetUnitPropertyiesAsJson(child.objectID));
        document["ChildUnits"] = std::move(units);
    }
    return document;
}

nlohmann::json NVAVManager::GetPreviewPipelinePropertiesAsJson()
{
    const NVAVObjectID id = GetPreviewPipelineID();
    return id.empty() ? nlohmann::json() : GetUnitPropertyiesAsJson(id);
}
