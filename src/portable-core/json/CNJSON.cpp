#include "portable-core/json/CNJSON.h"

#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/JSONText.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

// Diagnostic only: relaxed increments suffice.
std::atomic<int32_t> s_created{0};
std::atomic<int32_t> s_destroyed{0};
std::atomic<int32_t> s_live{0};

const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

bool isPathSeparator(char c)
{
    return c == '\t' || c == ' ' || c == '.' || c == ']';
}

bool endsKey(char c)
{
    return c == '\0' || c == '\t' || c == ' ' || c == '#' || c == '.' || c == '[' || c == ']';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base node

CNJSON::CNJSON(uint32_t type) : m_type(type)
{
    s_created.fetch_add(1, std::memory_order_relaxed);
    s_live.fetch_add(1, std::memory_order_relaxed);
}

CNJSON::~CNJSON()
{
    s_destroyed.fetch_add(1, std::memory_order_relaxed);
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

int32_t CNJSON::CreatedCount() { return s_created.load(std::memory_order_relaxed); }
int32_t CNJSON::DestroyedCount() { return s_destroyed.load(std::memory_order_relaxed); }
int32_t CNJSON::LiveCount() { return s_live.load(std::memory_order_relaxed); }

const std::string& CNJSON::GetString() const { return emptyString(); }

CNJSON* CNJSON::GetObject(const std::string&) const { return CreateNoneObject(); }

CNJSON* CNJSON::GetIndObject(int) const { return CreateNoneObject(); }

CNJSON* CNJSON::GetSubObject(const char* path) { return GetSubObject(this, path); }

bool CNJSON::HasKey(const std::string&) const { return false; }

std::vector<std::string> CNJSON::GetKeys() const { return {}; }

void CNJSON::AddObject(CNJSON* value, bool adopt)
{
    if (value && adopt)
        value->Release();
}

void CNJSON::AddObject(const std::string&, CNJSON* value, bool adopt)
{
    if (value && adopt)
        value->Release();
}

void CNJSON::RemoveObject(const std::string&) {}

void CNJSON::RemoveIndObject(int) {}

bool CNJSON::ContainsObject(const CNJSON*) const { return false; }

void CNJSON::SetPriorityObjects(const std::vector<std::string>&) {}

void CNJSON::SetMemberOrder(const std::vector<std::string>&) {}

void CNJSON::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>&) const {}

bool CNJSON::IsSameAs(const CNJSON* other) const
{
    if (!other)
        return false;
    if (IsValid() != other->IsValid() || IsNull() != other->IsNull())
        return false;
    if (IsString()) {
        if (!other->IsString())
            return false;
        const std::string& a = GetString();
        const std::string& b = other->GetString();
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
    if (IsBool())
        return other->IsBool() && GetBool() == other->GetBool();
    if (IsInt())
        return other->IsInt() && GetInt() == other->GetInt();
    if (IsDouble())
        return other->IsDouble() && GetDouble() == other->GetDouble();
    if (IsArray())
        return other->IsArray() && GetCount() == other->GetCount();
    if (IsObject())
        return other->IsObject();
    return true;
}

bool CNJSON::operator==(const CNJSON& other) const { return IsSameAs(&other); }

bool CNJSON::operator!=(const CNJSON& other) const { return !(other == *this); }

CNJSON* CNJSON::GetSubObject(CNJSON* node, const char* path)
{
    if (!node)
        return CreateNoneObject();
    CNJSON* current = node;
    if (path) {
        const char* p = path;
        while (*p) {
            const char c = *p;
            if (isPathSeparator(c)) {
                ++p;
            } else if (c == '#') {
                if (!current->IsArray())
                    return CreateNoneObject();
                return CreateIntObject(current->GetCount());
            } else if (c == '[') {
                if (!current->IsArray())
                    return CreateNoneObject();
                ++p;
                uint64_t index = 0;
                while (*p != ']') {
                    if (*p < '0' || *p > '9')
                        return CreateNoneObject();  // a non-digit or the end of the path
                    index = index * 10 + static_cast<uint64_t>(*p - '0');
                    if (index > 2147483647u)
                        return CreateNoneObject();
                    ++p;
                }
                ++p;
                CNJSON* item = static_cast<CNJSONArray*>(current)->ItemAt(static_cast<int>(index));
                if (!item)
                    return CreateNoneObject();
                current = item;
            } else {
                if (!current->IsObject())
                    return CreateNoneObject();
                const char* start = p;
                while (!endsKey(*p))
                    ++p;
                CNJSON* member =
                    static_cast<CNJSONObject*>(current)->MemberAt(std::string(start, static_cast<size_t>(p - start)));
                if (!member)
                    return CreateNoneObject();
                current = member;
            }
        }
    }
    current->Retain();
    return current;
}

// ---------------------------------------------------------------------------------------------
// Factories

CNJSON* CNJSON::CreateNoneObject() { return new CNJSON(eJSONTypeNone); }
CNJSON* CNJSON::CreateNullObject() { return new CNJSONNull(); }
CNJSON* CNJSON::CreateBoolObject(bool value) { return new CNJSONBool(value); }
CNJSON* CNJSON::CreateIntObject(Int64 value) { return new CNJSONInt(value); }
CNJSON* CNJSON::CreateDoubleObject(double value) { return new CNJSONDouble(value); }
CNJSON* CNJSON::CreateStringObject(const std::string& value) { return new CNJSONString(value); }
CNJSON* CNJSON::CreateArrayObject() { return new CNJSONArray(); }
CNJSON* CNJSON::CreateObject() { return new CNJSONObject(); }

CNJSON* CNJSON::DeepCopy(const CNJSON* node)
{
    if (!node)
        return CreateNoneObject();
    switch (node->GetType()) {
    case eJSONTypeNull:
        return CreateNullObject();
    case eJSONTypeBool:
        return CreateBoolObject(node->GetBool());
    case eJSONTypeInt:
        return CreateIntObject(node->GetInt());
    case eJSONTypeDouble:
        return CreateDoubleObject(node->GetDouble());
    case eJSONTypeString:
        return CreateStringObject(node->GetString());
    case eJSONTypeArray: {
        // As through text: a none element becomes null.
        const auto* array = static_cast<const CNJSONArray*>(node);
        auto* copy = new CNJSONArray();
        copy->Reserve(static_cast<size_t>(array->GetCount()));
        for (int i = 0; i < array->GetCount(); ++i) {
            const CNJSON* item = array->ItemAt(i);
            copy->AddObject(item->IsValid() ? DeepCopy(item) : CreateNullObject(), true);
        }
        return copy;
    }
    case eJSONTypeObject: {
        // As through text: a member whose value is none is left out.
        const auto* object = static_cast<const CNJSONObject*>(node);
        auto* copy = new CNJSONObject();
        for (const std::string& key : object->GetKeys()) {
            const CNJSON* member = object->MemberAt(key);
            if (member->IsValid())
                copy->AddObject(key, DeepCopy(member), true);
        }
        if (object->PriorityKeysInListOrder())
            copy->SetMemberOrder(object->PriorityKeys());
        else
            copy->SetPriorityObjects(object->PriorityKeys());
        return copy;
    }
    default:
        return CreateNoneObject();
    }
}

// ---------------------------------------------------------------------------------------------
// Scalars

Int64 CNJSONDouble::GetInt() const
{
    // 2^63 is exactly representable; anything at or beyond it (or NaN) is out of range.
    constexpr double limit = 9223372036854775808.0;
    const double rounded = std::round(m_value);
    if (!(rounded >= -limit && rounded < limit))
        return std::numeric_limits<Int64>::min();
    return static_cast<Int64>(rounded);
}

bool CNJSONString::GetBool() const { return std::strtoll(m_value.c_str(), nullptr, 10) != 0; }

Int64 CNJSONString::GetInt() const { return std::strtoll(m_value.c_str(), nullptr, 10); }

double CNJSONString::GetDouble() const { return strtod_l(m_value.c_str(), nullptr, TJSON_PosixLocale()); }

// ---------------------------------------------------------------------------------------------
// Array

CNJSONArray::~CNJSONArray()
{
    for (CNJSON* item : m_items)
        item->Release();
}

CNJSON* CNJSONArray::ItemAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

CNJSON* CNJSONArray::GetIndObject(int index) const
{
    CNJSON* item = ItemAt(index);
    if (!item)
        return CreateNoneObject();
    item->Retain();
    return item;
}

void CNJSONArray::AddObject(CNJSON* value, bool adopt)
{
    if (!value)
        return;
    if (!adopt)
        value->Retain();
    m_items.push_back(value);
}

void CNJSONArray::RemoveIndObject(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return;
    CNJSON* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    item->Release();
}

bool CNJSONArray::ContainsObject(const CNJSON* node) const
{
    if (!node)
        return false;
    return std::any_of(m_items.begin(), m_items.end(), [node](const CNJSON* item) { return *item == *node; });
}

bool CNJSONArray::operator==(const CNJSON& other) const
{
    if (!IsSameAs(&other) || !other.IsArray())
        return false;
    const auto& that = static_cast<const CNJSONArray&>(other);
    if (that.m_items.size() != m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (*m_items[i] != *that.m_items[i])
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Object

CNJSONObject::~CNJSONObject()
{
    for (auto& member : m_members)
        member.second->Release();
}

CNJSON* CNJSONObject::MemberAt(const std::string& key) const
{
    const auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : it->second;
}

CNJSON* CNJSONObject::GetObject(const std::string& key) const
{
    CNJSON* member = MemberAt(key);
    if (!member)
        return CreateNoneObject();
    member->Retain();
    return member;
}

bool CNJSONObject::HasKey(const std::string& key) const { return m_members.count(key) != 0; }

std::vector<std::string> CNJSONObject::GetKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_members.size());
    for (const auto& member : m_members)
        keys.push_back(member.first);
    std::sort(keys.begin(), keys.end());  // std::string compares bytes as unsigned, like strcmp
    return keys;
}

void CNJSONObject::AddObject(const std::string& key, CNJSON* value, bool adopt)
{
    if (!value)
        return;
    if (!adopt)
        value->Retain();
    auto [it, inserted] = m_members.try_emplace(key, value);
    if (!inserted) {
        CNJSON* previous = it->second;
        it->second = value;
        previous->Release();
    }
}

void CNJSONObject::RemoveObject(const std::string& key)
{
    const auto it = m_members.find(key);
    if (it == m_members.end())
        return;
    CNJSON* member = it->second;
    m_members.erase(it);
    member->Release();
}

bool CNJSONObject::operator==(const CNJSON& other) const
{
    if (!IsSameAs(&other) || !other.IsObject())
        return false;
    const auto& that = static_cast<const CNJSONObject&>(other);
    if (that.m_members.size() != m_members.size())
        return false;
    for (const auto& member : m_members) {
        const CNJSON* theirs = that.MemberAt(member.first);
        if (!theirs || *member.second != *theirs)
            return false;
    }
    return true;
}

void CNJSONObject::SetPriorityObjects(const std::vector<std::string>& keys)
{
    m_priorityKeys = keys;
    m_priorityInListOrder = false;
}

void CNJSONObject::SetMemberOrder(const std::vector<std::string>& keys)
{
    m_priorityKeys = keys;
    m_priorityInListOrder = true;
}

std::vector<const std::pair<const std::string, CNJSON*>*> CNJSONObject::OrderedMembers() const
{
    using Entry = const std::pair<const std::string, CNJSON*>*;
    std::vector<Entry> entries;
    entries.reserve(m_members.size());
    for (const auto& member : m_members)
        entries.push_back(&member);
    if (m_priorityKeys.empty()) {
        std::sort(entries.begin(), entries.end(), [](Entry a, Entry b) { return a->first < b->first; });
        return entries;
    }
    // The key's place in the priority list; the list's size for any other key.
    auto rank = [this](const std::string& key) {
        return static_cast<size_t>(std::find(m_priorityKeys.begin(), m_priorityKeys.end(), key) -
                                   m_priorityKeys.begin());
    };
    const size_t others = m_priorityKeys.size();
    std::sort(entries.begin(), entries.end(), [&](Entry a, Entry b) {
        const size_t ra = rank(a->first);
        const size_t rb = rank(b->first);
        const bool pa = ra < others;
        const bool pb = rb < others;
        if (pa != pb)
            return pa;
        if (pa && m_priorityInListOrder && ra != rb)
            return ra < rb;
        return a->first < b->first;
    });
    return entries;
}
