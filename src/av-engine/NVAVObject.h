// The base of every engine object: a random object identifier, a friendly name and named,
// typed properties served by the class's property table (KVCMap), with observers.
//
// A set by name reads the current value through the property's getter and, when the value
// changed (for a Double also when either value is NaN) or the force flag is set, calls the
// setter (a read-only property ignores it) and notifies the property's observers and then the
// class's "Common Observer" observers with the requested value. A name the table lacks, or a
// property of another type, goes to SetUnhandledProperty / GetUnhandledProperty.
//
// Threads: sets and gets run on the caller's thread and lock nothing around the value (the
// accessors guard their own state). Observers run synchronously on the setting thread, under
// the property's recursive observer lock, so they may set further properties.
#pragma once

#include "av-engine/KVCMap.h"
#include "av-engine/KVObserver.h"
#include "av-engine/NVAVPropertyTypes.h"
#include "device-support/NVAVResult.h"

#include <memory>
#include <string>
#include <string_view>

class NVAVObject : public KVObserver, public std::enable_shared_from_this<NVAVObject> {
public:
    // The table is the class's GetMyObjectProperties(); with none, sets do nothing and gets read zero.
    NVAVObject(std::string friendlyName, KVCMap* properties);
    ~NVAVObject() override;
    NVAVObject(const NVAVObject&) = delete;
    NVAVObject& operator=(const NVAVObject&) = delete;

    // True for a ReadOnly property; a name the table lacks is a programming error and answers true.
    virtual bool IsReadOnlyProperty(std::string_view key);
    virtual bool HasProperty(std::string_view key);

    virtual void SetIntProperty(std::string_view key, int64_t value, bool force = false);
    virtual int64_t GetIntProperty(std::string_view key);
    virtual void SetDoubleProperty(std::string_view key, double value, bool force = false);
    virtual double GetDoubleProperty(std::string_view key);
    virtual void SetBoolProperty(std::string_view key, bool value, bool force = false);
    virtual bool GetBoolProperty(std::string_view key);
    virtual void SetTriStateProperty(std::string_view key, NVAVTriState value, bool force = false);
    virtual NVAVTriState GetTriStateProperty(std::string_view key);
    virtual void SetStringProperty(std::string_view key, const std::string& value, bool force = false);
    virtual std::string GetStringProperty(std::string_view key);
    virtual void SetJsonProperty(std::string_view key, const std::string& value, bool force = false);
    virtual std::string GetJsonProperty(std::string_view key);
    virtual void SetSizeProperty(std::string_view key, const NVCSizeInteger& value, bool force = false);
    virtual NVCSizeInteger GetSizeProperty(std::string_view key);
    virtual void SetRectProperty(std::string_view key, const NVCRectInteger& value, bool force = false);
    virtual NVCRectInteger GetRectProperty(std::string_view key);
    virtual void SetDataProperty(std::string_view key, const NVAVData& value, bool force = false);
    virtual NVAVData GetDataProperty(std::string_view key);

    // Runs a command: sets the Bool property true with force.
    virtual void ExecuteCommandProperty(std::string_view key);

    // Fallbacks for names the table lacks (or of another type). Default: ErrNotFound. A Get
    // override fills the pair's value of the requested type.
    virtual NVAVResult SetUnhandledProperty(const NVAVPropertyKVPair& pair);
    virtual NVAVResult GetUnhandledProperty(NVAVPropertyKVPair& pair);

    // An empty key stands for "Common Observer". A name the table lacks: nothing.
    virtual void AddObserver(const KVOItem& item, std::string_view key);
    virtual void RemoveObserver(const KVOItem& item, std::string_view key);
    // Whether the named property exists and has registrations (the empty key is not mapped).
    virtual bool HasObserver(std::string_view key);

    NVAVObjectID GetObjectID() const { return m_objectID; }
    std::string GetFriendlyName() const { return m_friendlyName; }
    void SetFriendlyName(const std::string& name) { m_friendlyName = name; }

    // The class's property table; may be null.
    KVCMap* GetPropertyMap() const { return m_properties; }

    // "Object ID" (String, ReadOnly) and "Friendly Name" (String, ReadWrite).
    static KVCMap* GetMyObjectProperties();

    // Calls the property's observers, then the "Common Observer" ones, with the pair. Null: nothing.
    void NotifyObservers(KVCProperty* property, NVAVPropertyKVPair pair);
    // Notifies the observers of the pair's key without touching the value.
    void NotifyPropertyObservers(NVAVPropertyKVPair pair);

    // By-name access for hosts. Null object: ErrNotFound. Integer, Double, Bool, TriState,
    // String, JSON and Size: the typed set (unforced) or get, then Ok; other types:
    // ErrNotImplemented.
    static NVAVResult SetPropertyOnObject(const NVAVObjectPtr& object, const NVAVPropertyKVPair& pair);
    static NVAVResult GetPropertyFromObject(const NVAVObjectPtr& object, NVAVPropertyKVPair& pair);

    // Logs the property table (with values when asked, which needs this object to be held by a
    // shared pointer: otherwise std::bad_weak_ptr propagates) from a detached thread.
    void DumpProperties(const char* title, bool withValues);

private:
    template <class Kind>
    void SetTyped(std::string_view key, const typename Kind::Value& value, bool force);
    template <class Kind>
    typename Kind::Value GetTyped(std::string_view key);

    std::string m_friendlyName;
    NVAVObjectID m_objectID;
    KVCMap* m_properties;
};
