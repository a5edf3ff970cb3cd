#include "portable-core/json/TJSON.h"

#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/JSONText.h"
#include "portable-core/log/DebugPrint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

NPL_DBG_MODULE("TJSON");

// Reads a text with the constructor's rule: an array when it starts with '[', else an object.
CNJSON* readDocument(const char* text)
{
    if (!text)
        return CNJSON::CreateObject();
    const char* p = text;
    while (TJSON_IsWhiteSpace(*p))
        ++p;
    return *p == '[' ? CNJSON::CreateArrayObject(text) : CNJSON::CreateObject(text);
}

} // namespace

TJSON::TJSON() : m_node(CNJSON::CreateObject()) {}

TJSON::TJSON(const TJSON& other) : m_node(other.m_node) { m_node->Retain(); }

TJSON::TJSON(CNJSON* node, bool adopt) : m_node(node)
{
    if (!m_node)
        m_node = CNJSON::CreateNoneObject();
    else if (!adopt)
        m_node->Retain();
}

TJSON::TJSON(const char* text) : m_node(readDocument(text)) {}

TJSON::TJSON(const std::string& text) : m_node(readDocument(text.c_str())) {}

TJSON& TJSON::operator=(const TJSON& other)
{
    if (m_node != other.m_node) {
        other.m_node->Retain();
        CNJSON* previous = m_node;
        m_node = other.m_node;
        previous->Release();
    }
    return *this;
}

TJSON::~TJSON() { m_node->Release(); }

TJSON TJSON::Copy() const { return TJSON(CNJSON::DeepCopy(m_node), true); }

void TJSON::AddBool(const std::string& key, bool value) { m_node->AddObject(key, CNJSON::CreateBoolObject(value), true); }

void TJSON::AddInt(const std::string& key, Int64 value) { m_node->AddObject(key, CNJSON::CreateIntObject(value), true); }

void TJSON::AddDouble(const std::string& key, double value)
{
    m_node->AddObject(key, CNJSON::CreateDoubleObject(value), true);
}

void TJSON::AddString(const std::string& key, const std::string& value)
{
    m_node->AddObject(key, CNJSON::CreateStringObject(value), true);
}

void TJSON::AddTicks(const std::string& key, Int64 milliseconds, int zone)
{
    m_node->AddObject(key, CNJSON::CreateTicksObject(milliseconds, zone), true);
}

void TJSON::Add(const std::string& key, const TJSON& value) { m_node->AddObject(key, value.m_node, false); }

TJSON TJSON::GetObject(const std::string& key) const { return TJSON(m_node->GetObject(key), true); }

void TJSON::AddBool(bool value) { m_node->AddObject(CNJSON::CreateBoolObject(value), true); }

void TJSON::AddInt(Int64 value) { m_node->AddObject(CNJSON::CreateIntObject(value), true); }

void TJSON::AddDouble(double value) { m_node->AddObject(CNJSON::CreateDoubleObject(value), true); }

void TJSON::AddString(const std::string& value) { m_node->AddObject(CNJSON::CreateStringObject(value), true); }

void TJSON::Add(const TJSON& value) { m_node->AddObject(value.m_node, false); }

TJSON TJSON::GetIndObject(int index) const { return TJSON(m_node->GetIndObject(index), true); }

std::string TJSON::ToString(int* level) const
{
    std::string text;
    CNJSON::Export(m_node, text, level);
    return text;
}

void TJSON::Export(std::string& text, int* level) const { CNJSON::Export(m_node, text, level); }

void TJSON::Export(const std::shared_ptr<CNJSONParseBuffer>& buffer, int* level) const
{
    CNJSON::Export(m_node, buffer, level);
}

TJSON TJSON::GetSubObject(const std::string& path) const
{
    return TJSON(CNJSON::GetSubObject(m_node, path.c_str()), true);
}

TJSON TJSON::GetSubObjectf(const char* format, ...) const
{
    char path[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(path, sizeof path - 1, format, args);  // at most 4094 characters kept
    va_end(args);
    path[sizeof path - 1] = '\0';
    return TJSON(CNJSON::GetSubObject(m_node, path), true);
}

TJSON TJSON::TJSONNone() { return TJSON(CNJSON::CreateNoneObject(), true); }
TJSON TJSON::TJSONNull() { return TJSON(CNJSON::CreateNullObject(), true); }
TJSON TJSON::TJSONBool(bool value) { return TJSON(CNJSON::CreateBoolObject(value), true); }
TJSON TJSON::TJSONInt(Int64 value) { return TJSON(CNJSON::CreateIntObject(value), true); }
TJSON TJSON::TJSONDouble(double value) { return TJSON(CNJSON::CreateDoubleObject(value), true); }
TJSON TJSON::TJSONString(const std::string& value) { return TJSON(CNJSON::CreateStringObject(value), true); }
TJSON TJSON::TJSONTicks(Int64 milliseconds, int zone)
{
    return TJSON(CNJSON::CreateTicksObject(milliseconds, zone), true);
}
TJSON TJSON::TJSONArray() { return TJSON(CNJSON::CreateArrayObject(), true); }
TJSON TJSON::TJSONObject() { return TJSON(CNJSON::CreateObject(), true); }
TJSON TJSON::TJSONObject(const char* text) { return TJSON(CNJSON::CreateObject(text), true); }

int TJSON::GetGlobalObjectsCount() { return CNJSON::LiveCount(); }

void TJSON::Debug() { CNJSON::Debug(); }

// ---------------------------------------------------------------------------------------------
// Dumps

void TJSON::Dump(const char* name, int* level) const
{
    int ownLevel = 0;
    int& depth = level ? *level : ownLevel;
    for (int i = 0; i < depth; ++i)
        std::printf("\t");
    if (name && *name)
        std::printf("'%s': ", name);
    if (!IsValid()) {
        std::printf("<invalid>\n");
        return;
    }
    if (IsString())
        std::printf("String='%s' ", GetCString());
    if (IsBool())
        std::printf("Bool=%d ", GetBool() ? 1 : 0);
    if (IsInt())
        std::printf("Int=%lld ", static_cast<long long>(GetInt()));
    if (IsDouble())
        std::printf("Double=%f ", GetDouble());
    if (IsObject())
        std::printf("Object=%d ", GetCount());
    if (IsArray())
        std::printf("Array=%d ", GetCount());
    std::printf("\n");
    if (IsObject()) {
        ++depth;
        for (const std::string& key : GetKeys())
            GetObject(key).Dump(key.c_str(), &depth);
        --depth;
    } else if (IsArray()) {
        ++depth;
        for (int i = 0; i < GetCount(); ++i) {
            char itemName[24];
            std::snprintf(itemName, sizeof itemName, "#%d", i);
            GetIndObject(i).Dump(itemName, &depth);
        }
        --depth;
    }
}

void TJSON::ExportDump(bool toStdout, bool toLog) const
{
    int level = 0;
    const std::string text = ToString(&level);
    if (toStdout)
        std::printf("%s\n", text.c_str());
    if (toLog)
        NPL_INF("%s\n", text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Self-tests

void TJSON_SampleCode()
{
    TJSON root;
    TJSON array = TJSON::TJSONArray();
    for (int i = 0; i < 10; ++i)
        array.AddInt(-i);
    root.Add("Array", array);
    std::printf("# of elements in array: %d\n", array.GetCount());

    static const char* const kColours[] = {"Red", "Green", "Blue", "White", "Black", "Yellow", "Cyan", "Magenta"};
    for (const char* colour : kColours)
        root.AddString(colour, colour);
    std::printf("# of elements in root: %d\n", root.GetCount());

    for (int round = 0; round < 100; ++round) {
        for (const char* colour : kColours) {
            if (root.GetObject(colour).GetString() != colour)
                std::printf("MISMATCH!!!");
        }
    }
    int level = 0;
    std::printf("JSON: %s\n", root.ToString(&level).c_str());
}

bool TestJSONBackAndForth()
{
    TJSON written;
    written.AddDouble("a", 0.0);
    const TJSON read(written.ToString());
    return read.GetObject("a").GetType() == eJSONTypeDouble;
}
