// The nodes of the core's JSON document model: one reference-counted class per JSON kind.
//
// Programs normally reach nodes through the TJSON handle (TJSON.h). Node operations that return a
// node return a new reference that the caller owns; AddObject with the adopt flag set takes over
// the caller's reference, with it clear the container takes a reference of its own.
//
// Threads: reference counts are atomic, so nodes may be retained and released on any thread.
// Nothing else is synchronised: a tree is read or changed by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The signed 64-bit integer of the JSON model.
using Int64 = std::int64_t;

class CNJSONParseBuffer;

enum eJSONType : int {
    eJSONTypeNone = 0,
    eJSONTypeNull = 1,
    eJSONTypeBool = 2,
    eJSONTypeInt = 3,
    eJSONTypeDouble = 4,
    eJSONTypeString = 5,
    eJSONTypeArray = 6,
    eJSONTypeObject = 7,
};

// The base node; instantiated itself for the none kind (not a value; what a failed lookup gives).
class CNJSON {
public:
    explicit CNJSON(uint32_t type = eJSONTypeNone);
    CNJSON(const CNJSON&) = delete;
    CNJSON& operator=(const CNJSON&) = delete;

    void Retain() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The thread that drops the count from 1 to 0 deletes the node.
    void Release()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    virtual bool IsValid() const { return false; }
    virtual bool IsString() const { return false; }
    virtual bool IsBool() const { return false; }
    virtual bool IsInt() const { return false; }
    // Kept so that the operations stay in their order; no kind answers true.
    virtual bool IsReservedKind() const { return false; }
    virtual bool IsDouble() const { return false; }
    virtual bool IsObject() const { return false; }
    virtual bool IsArray() const { return false; }
    virtual bool IsNull() const { return false; }
    virtual int GetType() const { return static_cast<int>(m_type); }

    virtual const std::string& GetString() const;
    virtual bool GetBool() const { return false; }
    virtual Int64 GetInt() const { return 0; }
    virtual double GetDouble() const { return 0.0; }
    // Reads a "/Date(ms+zone)/" string; zone may be null.
    virtual Int64 GetTicks(int* zone) const;

    virtual CNJSON* GetObject(const std::string& key) const;
    virtual CNJSON* GetIndObject(int index) const;
    // Path query: "video.size.width", "inputs[2].name", "list#" (element count).
    virtual CNJSON* GetSubObject(const char* path);
    virtual bool HasKey(const std::string& key) const;
    // Sorted in byte-wise ascending order.
    virtual std::vector<std::string> GetKeys() const;
    virtual void AddObject(CNJSON* value, bool adopt);
    virtual void AddObject(const std::string& key, CNJSON* value, bool adopt);
    virtual int GetCount() const { return 0; }
    virtual void RemoveObject(const std::string& key);
    virtual void RemoveIndObject(int index);
    virtual bool ContainsObject(const CNJSON* node) const;
    // Shallow comparison: kind and scalar value; containers by kind (and array length).
    virtual bool IsSameAs(const CNJSON* other) const;
    // Deep equality for containers, IsSameAs otherwise.
    virtual bool operator==(const CNJSON& other) const;
    // The negation of other == *this.
    virtual bool operator!=(const CNJSON& other) const;
    virtual void Dump() {}
    virtual void SetPriorityObjects(const std::vector<std::string>& keys);
    // As SetPriorityObjects, but the listed keys are written in list order.
    virtual void SetMemberOrder(const std::vector<std::string>& keys);

    virtual ~CNJSON();

    // Appends the node's text; a null level writes the compact form.
    virtual void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const;

    // Factories: each returns a new node with a count of 1 owned by the caller.
    static CNJSON* CreateNoneObject();
    static CNJSON* CreateNullObject();
    static CNJSON* CreateBoolObject(bool value);
    static CNJSON* CreateIntObject(Int64 value);
    static CNJSON* CreateDoubleObject(double value);
    static CNJSON* CreateStringObject(const std::string& value);
    static CNJSON* CreateTicksObject(Int64 milliseconds, int zone);
    static CNJSON* CreateArrayObject();
    static CNJSON* CreateObject();

    // Path query on a node that may be null.
    static CNJSON* GetSubObject(CNJSON* node, const char* path);
    // A new, independent tree with the same values (see TJSON::Copy).
    static CNJSON* DeepCopy(const CNJSON* node);

    // Reader (CNJSONReader.cpp). Lenient: stops at the first thing it cannot read and keeps what
    // it has read so far; the buffer records where and why it stopped.
    static CNJSON* CreateObject(const char* text);
    static CNJSON* CreateArrayObject(const char* text);
    // Returns null when no value can be read at the cursor.
    static CNJSON* ParseValue(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);
    static std::string ParseString(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);
    static bool ParseInt(const char*& cursor, Int64* value);
    static double ParseDouble(const char*& cursor, bool* sawDecimalPoint);
    static CNJSON* ParseArray(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);
    static CNJSON* ParseObject(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);

    // Writer (CNJSONWriter.cpp).
    static void Export(const CNJSON* node, std::string& text, int* level);
    static void Export(const CNJSON* node, const std::shared_ptr<CNJSONParseBuffer>& buffer, int* level);
    static void LinebreakAndIndent(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer, int delta);
    // Logs the node counters.
    static void Debug();

    // Process-wide node counters (diagnostic).
    static int32_t CreatedCount();
    static int32_t DestroyedCount();
    static int32_t LiveCount();

protected:
    uint32_t m_type;
    std::atomic<int32_t> m_refCount{1};
};

class CNJSONNull final : public CNJSON {
public:
    CNJSONNull() : CNJSON(eJSONTypeNull) {}
    bool IsValid() const override { return true; }
    bool IsNull() const override { return true; }
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;
};

class CNJSONBool final : public CNJSON {
public:
    explicit CNJSONBool(bool value) : CNJSON(eJSONTypeBool), m_value(value) {}
    bool IsValid() const override { return true; }
    bool IsBool() const override { return true; }
    bool GetBool() const override { return m_value; }
    Int64 GetInt() const override { return m_value ? 1 : 0; }
    double GetDouble() const override { return m_value ? 1.0 : 0.0; }
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

private:
    bool m_value;
};

class CNJSONInt final : public CNJSON {
public:
    explicit CNJSONInt(Int64 value) : CNJSON(eJSONTypeInt), m_value(value) {}
    bool IsValid() const override { return true; }
    bool IsInt() const override { return true; }
    bool GetBool() const override { return m_value != 0; }
    Int64 GetInt() const override { return m_value; }
    double GetDouble() const override { return static_cast<double>(m_value); }
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

private:
    Int64 m_value;
};

class CNJSONDouble final : public CNJSON {
public:
    explicit CNJSONDouble(double value) : CNJSON(eJSONTypeDouble), m_value(value) {}
    bool IsValid() const override { return true; }
    bool IsDouble() const override { return true; }
    // NaN reads as false.
    bool GetBool() const override { return m_value != 0.0 && m_value == m_value; }
    // Rounds half away from zero; NaN and values outside the Int64 range give the smallest Int64.
    Int64 GetInt() const override;
    double GetDouble() const override { return m_value; }
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

private:
    double m_value;
};

class CNJSONString final : public CNJSON {
public:
    explicit CNJSONString(std::string value) : CNJSON(eJSONTypeString), m_value(std::move(value)) {}
    bool IsValid() const override { return true; }
    bool IsString() const override { return true; }
    const std::string& GetString() const override { return m_value; }
    // atoi, atoll and atof of the text (the last in the POSIX locale).
    bool GetBool() const override;
    Int64 GetInt() const override;
    double GetDouble() const override;
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

private:
    std::string m_value;
};

class CNJSONArray final : public CNJSON {
public:
    CNJSONArray() : CNJSON(eJSONTypeArray) {}
    ~CNJSONArray() override;
    bool IsValid() const override { return true; }
    bool IsArray() const override { return true; }
    CNJSON* GetIndObject(int index) const override;
    void AddObject(CNJSON* value, bool adopt) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    void RemoveIndObject(int index) override;
    bool ContainsObject(const CNJSON* node) const override;
    bool operator==(const CNJSON& other) const override;
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

    // The element without a new reference (null when out of range).
    CNJSON* ItemAt(int index) const;
    void Reserve(size_t count) { m_items.reserve(count); }

private:
    std::vector<CNJSON*> m_items;
};

class CNJSONObject final : public CNJSON {
public:
    CNJSONObject() : CNJSON(eJSONTypeObject) {}
    ~CNJSONObject() override;
    bool IsValid() const override { return true; }
    bool IsObject() const override { return true; }
    CNJSON* GetObject(const std::string& key) const override;
    bool HasKey(const std::string& key) const override;
    std::vector<std::string> GetKeys() const override;
    void AddObject(const std::string& key, CNJSON* value, bool adopt) override;
    int GetCount() const override { return static_cast<int>(m_members.size()); }
    void RemoveObject(const std::string& key) override;
    bool operator==(const CNJSON& other) const override;
    void SetPriorityObjects(const std::vector<std::string>& keys) override;
    void SetMemberOrder(const std::vector<std::string>& keys) override;
    void ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const override;

    // The member without a new reference (null when absent).
    CNJSON* MemberAt(const std::string& key) const;
    const std::vector<std::string>& PriorityKeys() const { return m_priorityKeys; }
    bool PriorityKeysInListOrder() const { return m_priorityInListOrder; }
    // Members in writing order: priority keys first (sorted, or in list order after
    // SetMemberOrder), then the others, sorted.
    std::vector<const std::pair<const std::string, CNJSON*>*> OrderedMembers() const;

private:
    std::unordered_map<std::string, CNJSON*> m_members;
    std::vector<std::string> m_priorityKeys;
    bool m_priorityInListOrder = false;
};
