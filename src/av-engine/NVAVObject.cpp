/*
 * Reads and writes object properties by name. The typed public functions forward to the templates
 * SetTyped and GetTyped, and a Kind struct supplies whatever differs between value types. The name
 * is looked up in the object's KVCMap: a descriptor of the matching type does the access, while a
 * missing or differently typed one leads to the unhandled-property functions. After a descriptor
 * has written a value, NotifyObservers calls the property's own observers first and the common
 * ones second. An object without a map ignores sets and returns zero values.
 */
#include "av-engine/NVAVObject.h"

#include "av-engine/NVAVCommonConstants.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/time/NplUuid.h"

#include <cmath>
#include <cstring>

namespace {
NPL_DBG_MODULE("NVAVObject");

// One value kind of the by-name operations: its type, how a descriptor reads and writes it,
// where the pair carries it, its change rule and its zero value.
struct IntKind {
    using Value = int64_t;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Integer;
    // Decides whether GetTyped logs a warning when neither a descriptor nor GetUnhandledProperty
    // supplies the value.
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetInt(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetInt(o, v); }
    // Returns a reference so that makePair can write the field and GetTyped can read it back
    // through the same function.
    static Value& In(NVAVPropertyKVPair& pair) { return pair.intValue; }
    static bool Changed(const Value& a, const Value& b) { return a != b; }
    static Value Zero() { return 0; }
};
// Because NaN counts as a change, setting NaN twice without force writes and notifies twice.
struct DoubleKind {
    using Value = double;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Double;
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetDouble(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetDouble(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.doubleValue; }
    // NaN is never equal to itself, so a NaN on either side counts as a change.
    static bool Changed(const Value& a, const Value& b) { return std::isnan(a) || std::isnan(b) || a != b; }
    static Value Zero() { return 0.0; }
};
struct BoolKind {
    using Value = bool;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Bool;
    // Asking for an unknown flag is silent and simply yields false.
    static constexpr bool warnWhenUnhandled = false;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetBool(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetBool(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.boolValue; }
    static bool Changed(const Value& a, const Value& b) { return a != b; }
    static Value Zero() { return false; }
};
struct TriStateKind {
    using Value = NVAVTriState;
    static constexpr NVAVPropertyType type = NVAVPropertyType::TriState;
    static constexpr bool warnWhenUnhandled = false;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetValue(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetValue(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.triStateValue; }
    static bool Changed(const Value& a, const Value& b) { return a != b; }
    static Value Zero() { return NVAVTriState::Undefined; }
};
struct StringKind {
    using Value = std::string;
    static constexpr NVAVPropertyType type = NVAVPropertyType::String;
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetString(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetString(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.stringValue; }
    static bool Changed(const Value& a, const Value& b) { return a != b; }
    static Value Zero() { return {}; }
};
// Inherits the string field, comparison and zero value, and hides only the type tag and the
// descriptor calls. Values are compared as text, so the same JSON with different spacing counts as
// a change.
struct JsonKind : StringKind {
    static constexpr NVAVPropertyType type = NVAVPropertyType::JSON;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetJson(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetJson(o, v); }
};
struct SizeKind {
    using Value = NVCSizeInteger;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Size;
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetSize(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetSize(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.sizeValue; }
    static bool Changed(const Value& a, const Value& b) { return a.width != b.width || a.height != b.height; }
    static Value Zero() { return {}; }
};
struct RectKind {
    using Value = NVCRectInteger;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Rect;
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetRect(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetRect(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.rectValue; }
    static bool Changed(const Value& a, const Value& b)
    {
        return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
    }
    static Value Zero() { return {}; }
};
// What counts as a change here is decided by the != operator of NVAVData.
struct DataKind {
    using Value = NVAVData;
    static constexpr NVAVPropertyType type = NVAVPropertyType::Data;
    static constexpr bool warnWhenUnhandled = true;
    static Value Get(KVCProperty* p, NVAVObject* o) { return p->GetData(o); }
    static void Set(KVCProperty* p, NVAVObject* o, const Value& v) { p->SetData(o, v); }
    static Value& In(NVAVPropertyKVPair& pair) { return pair.dataValue; }
    static bool Changed(const Value& a, const Value& b) { return a != b; }
    static Value Zero() { return {}; }
};

// The key is copied by pointer and length because a string_view need not end in a null character,
// and the pair must not depend on the caller's storage.
template <class Kind>
NVAVPropertyKVPair makePair(std::string_view key, const typename Kind::Value& value)
{
    NVAVPropertyKVPair pair;
    pair.type = Kind::type;
    pair.key.assign(key.data(), key.size());
    Kind::In(pair) = value;
    return pair;
}

// Calls one registration: a live weak observer gets the descriptor, a plain or shared one the
// two-argument form; a registration whose weak observer has gone is skipped.
void notifyItem(const KVOItem& item, const NVAVObjectID& id, const NVAVPropertyKVPair& pair, KVCProperty* property)
{
    // Locking the weak pointer keeps the observer alive for the duration of the call. At most one
    // of the three forms is called per registration, in this order of preference.
    if (auto weak = item.weakObserver.lock())
        weak->UpdateObserver(id, pair, property);
    else if (item.observer != nullptr)
        item.observer->UpdateObserver(id, pair);
    else if (item.sharedObserver)
        item.sharedObserver->UpdateObserver(id, pair);
}

// Walks the list by index under its lock: an observer may register or remove observers of the
// same property on this thread.
void notifyList(KVCProperty* list, const NVAVObjectID& id, const NVAVPropertyKVPair& pair, KVCProperty* changed)
{
    list->Lock();
    auto& items = list->GetObservers();
    // The size is read again on each round because a callback can change the list.
    for (size_t i = 0; i < items.size(); ++i) {
        // A copy is taken so that the registration being called stays intact even if its observer
        // removes it from the list.
        const KVOItem item = items[i];
        notifyItem(item, id, pair, changed);
    }
    list->Unlock();
}
}  // namespace

// Each object gets a freshly generated ID, which is what observers receive to tell senders apart.
// The map may be null.
NVAVObject::NVAVObject(std::string friendlyName, KVCMap* properties)
    : m_friendlyName(std::move(friendlyName)), m_objectID(NplUuid_GenerateUUIDString()),
      m_properties(properties)
{
}

NVAVObject::~NVAVObject() = default;

KVCMap* NVAVObject::GetMyObjectProperties()
{
    // Built once on first use, with initialisation that C++ makes thread-safe, and then shared by
    // every caller. Sharing works because the descriptors hold accessors, not values: the object
    // is passed in on each access.
    static KVCMap* const map = [] {
        auto* table = new KVCMap;
        // The null stands in the setter's place, as the ID is not meant to change after
        // construction.
        table->Add(new KVCStringProperty<NVAVObject>(kNVAVPropObjectID, nullptr, &NVAVObject::GetObjectID));
        table->Add(new KVCStringProperty<NVAVObject>(kNVAVPropFriendlyName, &NVAVObject::SetFriendlyName,
                                                     &NVAVObject::GetFriendlyName));
        return table;
    }();
    return map;
}

// An unknown key raises an assertion and is reported as read-only, so callers do not take it for
// writable. Use HasProperty first when the key may be missing.
bool NVAVObject::IsReadOnlyProperty(std::string_view key)
{
    KVCProperty* property = m_properties ? m_properties->Find(key) : nullptr;
    if (property == nullptr) {
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
        return true;
    }
    return property->GetAccessMode() == KVCPropertyMode::ReadOnly;
}

// Looks only at the map: a name that is served by GetUnhandledProperty alone gives false.
bool NVAVObject::HasProperty(std::string_view key)
{
    return m_properties != nullptr && m_properties->Find(key) != nullptr;
}

// Stores a value and tells observers, but only if it differs or force is set. With a current value
// of 5, setting 5 does nothing, setting 6 writes and notifies, and setting 5 with force also
// writes and notifies. The getter runs in every one of these cases, so it must be callable
// whenever the setter is.
template <class Kind>
void NVAVObject::SetTyped(std::string_view key, const typename Kind::Value& value, bool force)
{
    if (m_properties == nullptr)
        return;
    KVCProperty* property = m_properties->Find(key);
    // Types are matched exactly and never converted: SetIntProperty on a Double property takes
    // this branch. The hook gets the pair without any change test, its result is dropped, and no
    // observers are notified from here.
    if (property == nullptr || property->GetType() != Kind::type) {
        SetUnhandledProperty(makePair<Kind>(key, value));
        return;
    }
    const typename Kind::Value current = Kind::Get(property, this);
    if (!force && !Kind::Changed(current, value))
        return;
    Kind::Set(property, this, value);
    // Notification follows the write, so an observer that reads the property back sees the new
    // state. The pair carries the requested value, not one read back from the object.
    NotifyObservers(property, makePair<Kind>(key, value));
}

// Tries the descriptor, then GetUnhandledProperty, and finally falls back to the zero value. A
// caller cannot tell a stored zero from a missing property by the result alone.
template <class Kind>
typename Kind::Value NVAVObject::GetTyped(std::string_view key)
{
    if (m_properties == nullptr)
        return Kind::Zero();
    KVCProperty* property = m_properties->Find(key);
    if (property != nullptr && property->GetType() == Kind::type)
        return Kind::Get(property, this);
    // The pair goes in with its type, key and a zero value. A handler that returns success must
    // have filled the field belonging to this kind, because only that field is read.
    NVAVPropertyKVPair pair = makePair<Kind>(key, Kind::Zero());
    if (GetUnhandledProperty(pair).Succeeded())
        return Kind::In(pair);
    // The test is made at compile time, so the bool and tri-state versions contain no logging at
    // all.
    if constexpr (Kind::warnWhenUnhandled)
        NPL_WRN("No property handler for '%s' in <%s>", pair.key.c_str(), m_friendlyName.c_str());
    return Kind::Zero();
}

void NVAVObject::SetIntProperty(std::string_view key, int64_t value, bool force) { SetTyped<IntKind>(key, value, force); }
int64_t NVAVObject::GetIntProperty(std::string_view key) { return GetTyped<IntKind>(key); }
void NVAVObject::SetDoubleProperty(std::string_view key, double value, bool force) { SetTyped<DoubleKind>(key, value, force); }
double NVAVObject::GetDoubleProperty(std::string_view key) { return GetTyped<DoubleKind>(key); }
void NVAVObject::SetBoolProperty(std::string_view key, bool value, bool force) { SetTyped<BoolKind>(key, value, force); }
bool NVAVObject::GetBoolProperty(std::string_view key) { return GetTyped<BoolKind>(key); }
void NVAVObject::SetTriStateProperty(std::string_view key, NVAVTriState value, bool force)
{
    SetTyped<TriStateKind>(key, value, force);
}
NVAVTriState NVAVObject::GetTriStateProperty(std::string_view key) { return GetTyped<TriStateKind>(key); }
void NVAVObject::SetStringProperty(std::string_view key, const std::string& value, bool force)
{
    SetTyped<StringKind>(key, value, force);
}
std::string NVAVObject::GetStringProperty(std::string_view key) { return GetTyped<StringKind>(key); }
// JSON and String are separate types although both travel as std::string; a JSON property set
// through SetStringProperty would end up in the unhandled branch.
void NVAVObject::SetJsonProperty(std::string_view key, const std::string& value, bool force)
{
    SetTyped<JsonKind>(key, value, force);
}
std::string NVAVObject::GetJsonProperty(std::string_view key) { return GetTyped<JsonKind>(key); }
void NVAVObject::SetSizeProperty(std::string_view key, const NVCSizeInteger& value, bool force)
{
    SetTyped<SizeKind>(key, value, force);
}
NVCSizeInteger NVAVObject::GetSizeProperty(std::string_view key) { return GetTyped<SizeKind>(key); }
void NVAVObject::SetRectProperty(std::string_view key, const NVCRectInteger& value, bool force)
{
    SetTyped<RectKind>(key, value, force);
}
NVCRectInteger NVAVObject::GetRectProperty(std::string_view key) { return GetTyped<RectKind>(key); }
void NVAVObject::SetDataProperty(std::string_view key, const NVAVData& value, bool force)
{
    SetTyped<DataKind>(key, value, force);
}
NVAVData NVAVObject::GetDataProperty(std::string_view key) { return GetTyped<DataKind>(key); }

// A command is a Bool property whose setter carries out the action. Force is needed because a
// getter that already returns true would otherwise make SetTyped skip the setter.
void NVAVObject::ExecuteCommandProperty(std::string_view key)
{
    SetBoolProperty(key, true, true);
}

NVAVResult NVAVObject::SetUnhandledProperty(const NVAVPropertyKVPair&)
{
    return NVAVResult::ErrNotFound;
}

// This answer sends GetTyped on to its warning and zero value.
NVAVResult NVAVObject::GetUnhandledProperty(NVAVPropertyKVPair&)
{
    return NVAVResult::ErrNotFound;
}

// An empty key registers for changes of all properties through the common observer entry. If the
// map lacks the key, the registration is dropped without an error.
void NVAVObject::AddObserver(const KVOItem& item, std::string_view key)
{
    if (key.empty())
        key = kNVAVPropCommonObserver;
    if (KVCProperty* property = m_properties ? m_properties->Find(key) : nullptr)
        property->AddObserver(item);
}

// The empty key is translated as in AddObserver, so a registration has to be removed with the key
// it was added under.
void NVAVObject::RemoveObserver(const KVOItem& item, std::string_view key)
{
    if (key.empty())
        key = kNVAVPropCommonObserver;
    if (KVCProperty* property = m_properties ? m_properties->Find(key) : nullptr)
        property->RemoveObserver(item);
}

// Counts only the list stored under this key. Common observers are not included, and an empty key
// is not translated here, so pass kNVAVPropCommonObserver to ask about them.
bool NVAVObject::HasObserver(std::string_view key)
{
    KVCProperty* property = m_properties ? m_properties->Find(key) : nullptr;
    return property != nullptr && property->GetObserverCount() > 0;
}

void NVAVObject::NotifyObservers(KVCProperty* property, NVAVPropertyKVPair pair)
{
    if (property == nullptr)
        return;
    // The two lists are walked one after the other, each under its own lock, so the property's
    // list is unlocked before the common one is locked.
    notifyList(property, m_objectID, pair, property);
    KVCProperty* common = m_properties ? m_properties->Find(kNVAVPropCommonObserver) : nullptr;
    // The type test makes sure the entry really is an observer list. The last argument remains the
    // property that changed, which lets a weakly held common observer see its descriptor.
    if (common != nullptr && common->GetType() == NVAVPropertyType::Observer)
        notifyList(common, m_objectID, pair, property);
}

// Announces a value without storing it or testing for a change, for state that was altered without
// going through SetTyped. An unknown key notifies nobody, not even the common observers.
void NVAVObject::NotifyPropertyObservers(NVAVPropertyKVPair pair)
{
    if (m_properties == nullptr)
        return;
    // The lookup uses pair.key before the pair is moved into the call; moving first would leave
    // the key unspecified.
    if (KVCProperty* property = m_properties->Find(pair.key))
        NotifyObservers(property, std::move(pair));
}

// Picks the typed setter from pair.type. Sets are unforced, so a value equal to the current one
// neither writes nor notifies. Ok means the pair was passed on, not that the property exists,
// since the setters return nothing.
NVAVResult NVAVObject::SetPropertyOnObject(const NVAVObjectPtr& object, const NVAVPropertyKVPair& pair)
{
    if (!object)
        return NVAVResult::ErrNotFound;
    switch (pair.type) {
    case NVAVPropertyType::Integer: object->SetIntProperty(pair.key, pair.intValue, false); break;
    case NVAVPropertyType::Double: object->SetDoubleProperty(pair.key, pair.doubleValue, false); break;
    case NVAVPropertyType::Bool: object->SetBoolProperty(pair.key, pair.boolValue, false); break;
    case NVAVPropertyType::TriState: object->SetTriStateProperty(pair.key, pair.triStateValue, false); break;
    case NVAVPropertyType::String: object->SetStringProperty(pair.key, pair.stringValue, false); break;
    case NVAVPropertyType::JSON: object->SetJsonProperty(pair.key, pair.stringValue, false); break;
    case NVAVPropertyType::Size: object->SetSizeProperty(pair.key, pair.sizeValue, false); break;
    // Types without a case, such as Rect and Data, end here and leave the object untouched.
    default: dbgCheckAssertion(0, __func__, __FILE__, __LINE__); return NVAVResult::ErrNotImplemented;
    }
    return NVAVResult::Ok;
}

// The caller fills in pair.type and pair.key beforehand; only the value field of that type is
// overwritten. A property the object lacks still gives Ok, with the kind's zero value.
NVAVResult NVAVObject::GetPropertyFromObject(const NVAVObjectPtr& object, NVAVPropertyKVPair& pair)
{
    if (!object)
        return NVAVResult::ErrNotFound;
    switch (pair.type) {
    case NVAVPropertyType::Integer: pair.intValue = object->GetIntProperty(pair.key); break;
    case NVAVPropertyType::Double: pair.doubleValue = object->GetDoubleProperty(pair.key); break;
    case NVAVPropertyType::Bool: pair.boolValue = object->GetBoolProperty(pair.key); break;
    case NVAVPropertyType::TriState: pair.triStateValue = object->GetTriStateProperty(pair.key); break;
    case NVAVPropertyType::String: pair.stringValue = object->GetStringProperty(pair.key); break;
    case NVAVPropertyType::JSON: pair.stringValue = object->GetJsonProperty(pair.key); break;
    case NVAVPropertyType::Size: pair.sizeValue = object->GetSizeProperty(pair.key); break;
    default: dbgCheckAssertion(0, __func__, __FILE__, __LINE__); return NVAVResult::ErrNotImplemented;
    }
    return NVAVResult::Ok;
}

void NVAVObject::DumpProperties(const char* title, bool withValues)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // shared_from_this requires that a shared_ptr already owns the object, so values cannot be
    // requested from a constructor. Without values no owner is needed and a null pointer is passed
    // on.
    NVAVObjectPtr self = withValues ? shared_from_this() : nullptr;
    if (m_properties)
        m_properties->Dump(title, std::move(self), eDbgPrintLevelInfo);
}
