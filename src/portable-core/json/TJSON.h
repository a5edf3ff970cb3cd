// TJSON: the value handle of the core's JSON document model.
//
// A handle always holds one node (never empty; an absent value is a none node). Copying a handle
// shares the node, it never copies the tree: a change made through one handle is seen through all
// handles and containers that hold the node. Copy() makes an independent tree.
//
//     TJSON settings;                            // an empty object
//     settings.AddInt("rate", 48000);
//     TJSON inputs = TJSON::TJSONArray();
//     settings.Add("inputs", inputs);            // shared, not copied
//     settings.GetSubObject("inputs[0].name");   // path query; none when missing
//     std::string text = settings.ToString();    // compact text
//
// Threads: handles to one node may be copied and released on any thread (atomic counts). Reading
// a tree while another thread changes it, or changing it on two threads, is left to callers to
// exclude.
#pragma once

#include "portable-core/json/CNJSON.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CNJSONParseBuffer;

// Where and why a checked read (TJSON::Parse) failed.
struct TJSONReadError {
    int64_t position = 0;  // byte offset into the text
    std::string reason;
};

class TJSON {
public:
    // A new empty object.
    TJSON();
    TJSON(const TJSON& other);
    TJSON(CNJSON* node, bool adopt);
    // Reads a document: an array when the text starts with '[' (after white space), otherwise an
    // object; the reader is lenient and keeps what it could read. Null text gives an empty object.
    explicit TJSON(const char* text);
    explicit TJSON(const std::string& text);
    TJSON& operator=(const TJSON& other);
    virtual ~TJSON();

    // An independent deep copy; the copy of a scalar is the same scalar.
    virtual TJSON Copy() const;
    virtual bool IsValid() const { return m_node->IsValid(); }
    virtual bool IsString() const { return m_node->IsString(); }
    virtual bool IsBool() const { return m_node->IsBool(); }
    virtual bool IsInt() const { return m_node->IsInt(); }
    virtual bool IsDouble() const { return m_node->IsDouble(); }
    virtual bool IsObject() const { return m_node->IsObject(); }
    virtual bool IsArray() const { return m_node->IsArray(); }
    virtual bool IsNull() const { return m_node->IsNull(); }
    virtual int GetType() const { return m_node->GetType(); }
    virtual bool IsValidAndNotNull() const { return m_node->IsValid() && !m_node->IsNull(); }
    // Valid while the node lives.
    virtual const std::string& GetString() const { return m_node->GetString(); }
    virtual const char* GetCString() const { return m_node->GetString().c_str(); }
    virtual bool GetBool() const { return m_node->GetBool(); }
    virtual Int64 GetInt() const { return m_node->GetInt(); }
    virtual double GetDouble() const { return m_node->GetDouble(); }
    virtual Int64 GetTicks(int* zone) const { return m_node->GetTicks(zone); }

    // Object members (nothing happens when this is not an object).
    virtual void AddBool(const std::string& key, bool value);
    virtual void AddInt(const std::string& key, Int64 value);
    virtual void AddDouble(const std::string& key, double value);
    virtual void AddString(const std::string& key, const std::string& value);
    virtual void AddTicks(const std::string& key, Int64 milliseconds, int zone);
    virtual void Add(const std::string& key, const TJSON& value);
    virtual TJSON GetObject(const std::string& key) const;
    virtual void Remove(const std::string& key) { m_node->RemoveObject(key); }
    virtual bool HasKey(const std::string& key) const { return m_node->HasKey(key); }
    virtual std::vector<std::string> GetKeys() const { return m_node->GetKeys(); }

    // Array elements (nothing happens when this is not an array).
    virtual void AddBool(bool value);
    virtual void AddInt(Int64 value);
    virtual void AddDouble(double value);
    virtual void AddString(const std::string& value);
    virtual void Add(const TJSON& value);
    virtual TJSON GetIndObject(int index) const;
    virtual int GetCount() const { return m_node->GetCount(); }
    virtual void RemoveIndObject(int index) { m_node->RemoveIndObject(index); }
    virtual bool ContainsObject(const TJSON& value) const { return m_node->ContainsObject(value.m_node); }

    // Text: a null level gives the compact form, a level the formatted form from that depth.
    virtual std::string ToString(int* level = nullptr) const;
    virtual void Export(std::string& text, int* level = nullptr) const;
    virtual void Export(const std::shared_ptr<CNJSONParseBuffer>& buffer, int* level = nullptr) const;
    // Keys written first, each group in ascending order; the other members follow.
    virtual void SetPriorityObjects(const std::vector<std::string>& keys) { m_node->SetPriorityObjects(keys); }
    // Keys written first, in the list's order; the other members follow in ascending order.
    virtual void SetMemberOrder(const std::vector<std::string>& keys) { m_node->SetMemberOrder(keys); }
    virtual TJSON GetSubObject(const std::string& path) const;
    virtual TJSON GetSubObjectf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Debug tree on standard output; a null level starts at 0.
    virtual void Dump(const char* name, int* level = nullptr) const;
    // Formatted text to standard output and/or the log (information level).
    virtual void ExportDump(bool toStdout, bool toLog) const;
    // The node, without a new reference.
    virtual CNJSON* GetNode() const { return m_node; }

    bool operator==(const TJSON& other) const { return *m_node == *other.m_node; }
    bool operator!=(const TJSON& other) const { return *m_node != *other.m_node; }

    // Checked read: on success the document replaces what the handle held; on failure the handle
    // is unchanged and error (when given) says where the text stops being JSON. The text must be
    // exactly one object or array, with nothing but white space around it.
    static bool Parse(const std::string& text, TJSON& document, TJSONReadError* error = nullptr);

    static TJSON TJSONNone();
    static TJSON TJSONNull();
    static TJSON TJSONBool(bool value);
    static TJSON TJSONInt(Int64 value);
    static TJSON TJSONDouble(double value);
    static TJSON TJSONString(const std::string& value);
    // A "/Date(ms+zone)/" string; zone holds hours and minutes as decimal digits (100 is +01:00).
    static TJSON TJSONTicks(Int64 milliseconds, int zone);
    static TJSON TJSONArray();
    static TJSON TJSONObject();
    // The text read as an object.
    static TJSON TJSONObject(const char* text);

    // The live-node counter.
    static int GetGlobalObjectsCount();
    // Logs the node counters.
    static void Debug();

private:
    CNJSON* m_node;
};

// Self-tests, on the calling thread: TJSON_SampleCode builds and prints a sample document on
// standard output; TestJSONBackAndForth checks that a written double reads back as a double.
void TJSON_SampleCode();
bool TestJSONBackAndForth();
