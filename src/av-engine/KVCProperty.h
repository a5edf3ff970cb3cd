// The descriptor of one typed property of a class: name, type, access mode, the accessor pair
// of the owning class (in the value-kind templates below) and the observer list. Descriptors
// are made once per class, shared with its subclasses, and never freed.
//
// Threads: Set/Get run on the caller's thread and take no lock; the observer list is guarded
// by the descriptor's recursive mutex (AddObserver, RemoveObserver, Lock/Unlock around a walk).
#pragma once

#include "av-engine/KVObserver.h"
#include "av-engine/NVAVPropertyTypes.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CNplThreadMutex;
class NVAVObject;

enum class KVCPropertyMode : int32_t { ReadWrite = 0, ReadOnly = 1, WriteOnly = 2 };

class KVCProperty {
public:
    KVCProperty(NVAVPropertyKey name, NVAVPropertyType type, bool hasSetter, bool hasGetter);
    virtual ~KVCProperty();
    KVCProperty(const KVCProperty&) = delete;
    KVCProperty& operator=(const KVCProperty&) = delete;

    // The base accessors are a programming error: they set nothing and read the zero value
    // (Undefined for the tri-state). The value-kind templates override their own pair.
    virtual void SetInt(NVAVObject* object, int64_t value);
    virtual int64_t GetInt(NVAVObject* object);
    virtual void SetDouble(NVAVObject* object, double value);
    virtual double GetDouble(NVAVObject* object);
    virtual void SetString(NVAVObject* object, const std::string& value);
    virtual std::string GetString(NVAVObject* object);
    virtual void SetJson(NVAVObject* object, const std::string& value);
    virtual std::string GetJson(NVAVObject* object);
    virtual void SetSize(NVAVObject* object, const NVCSizeInteger& value);
    virtual NVCSizeInteger GetSize(NVAVObject* object);
    virtual void SetRect(NVAVObject* object, const NVCRectInteger& value);
    virtual NVCRectInteger GetRect(NVAVObject* object);
    virtual void SetBool(NVAVObject* object, bool value);
    virtual bool GetBool(NVAVObject* object);
    virtual void SetValue(NVAVObject* object, NVAVTriState value);
    virtual NVAVTriState GetValue(NVAVObject* object);
    virtual void SetData(NVAVObject* object, const NVAVData& value);
    virtual NVAVData GetData(NVAVObject* object);

    // Appends the registration unless an equal one is listed.
    virtual void AddObserver(const KVOItem& item);
    // Removes every registration equal to the item.
    virtual void RemoveObserver(const KVOItem& item);
    virtual void Lock();
    virtual void Unlock();
    // The list itself: walk it between Lock and Unlock.
    virtual std::vector<KVOItem>& GetObservers();

    // Live weak observers compare by identity; otherwise equal non-null plain pointers or
    // equal non-null shared references.
    static bool ObserverEquals(const KVOItem& a, const KVOItem& b);
    // Both flags: ReadWrite; getter only: ReadOnly; setter only: WriteOnly; neither is a
    // programming error and gives ReadWrite.
    static KVCPropertyMode GetMode(bool hasSetter, bool hasGetter);

    const NVAVPropertyKey& GetName() const { return m_name; }
    NVAVPropertyType GetType() const { return m_type; }
    KVCPropertyMode GetAccessMode() const { return m_mode; }
    // Registrations listed now (taken under the lock).
    size_t GetObserverCount();

private:
    NVAVPropertyKey m_name;
    NVAVPropertyType m_type;
    KVCPropertyMode m_mode;
    std::vector<KVOItem> m_observers;
    std::unique_ptr<CNplThreadMutex> m_mutex;
};

// A property without accessors that only carries observers ("Common Observer").
class KVOProperty : public KVCProperty {
public:
    explicit KVOProperty(NVAVPropertyKey name) : KVCProperty(std::move(name), NVAVPropertyType::Observer, false, true) {}
};

// The accessor pair of one value kind on the owning class T. A ReadOnly property ignores sets;
// a WriteOnly one reads as the zero value. The getter may be const or not.
template <class T, class Value, class Argument, NVAVPropertyType Kind>
class KVCAccessorProperty : public KVCProperty {
public:
    using Setter = void (T::*)(Argument);
    using Getter = Value (T::*)() const;
    using MutableGetter = Value (T::*)();

    KVCAccessorProperty(NVAVPropertyKey name, Setter setter, Getter getter)
        : KVCProperty(std::move(name), Kind, setter != nullptr, getter != nullptr), m_setter(setter), m_getter(getter)
    {
    }
    template <class G>
        requires std::same_as<G, MutableGetter>
    KVCAccessorProperty(NVAVPropertyKey name, Setter setter, G getter)
        : KVCProperty(std::move(name), Kind, setter != nullptr, getter != nullptr), m_setter(setter),
          m_mutableGetter(getter)
    {
    }

protected:
    void Store(NVAVObject* object, Argument value)
    {
        if (GetAccessMode() == KVCPropertyMode::ReadOnly || m_setter == nullptr)
            return;
        (static_cast<T*>(object)->*m_setter)(value);
    }
    Value Load(NVAVObject* object)
    {
        if (GetAccessMode() == KVCPropertyMode::WriteOnly)
            return Value{};
        if (m_getter != nullptr)
            return (static_cast<T*>(object)->*m_getter)();
        if (m_mutableGetter != nullptr)
            return (static_cast<T*>(object)->*m_mutableGetter)();
        return Value{};
    }

private:
    Setter m_setter = nullptr;
    Getter m_getter = nullptr;
    MutableGetter m_mutableGetter = nullptr;
};

// Integer properties over accessors of any integer type (int64_t unless given).
template <class T, class Int = int64_t>
class KVCIntProperty : public KVCAccessorProperty<T, Int, Int, NVAVPropertyType::Integer> {
public:
    using KVCAccessorProperty<T, Int, Int, NVAVPropertyType::Integer>::KVCAccessorProperty;
    void SetInt(NVAVObject* object, int64_t value) override { this->Store(object, Int(value)); }
    int64_t GetInt(NVAVObject* object) override { return int64_t(this->Load(object)); }
};

template <class T>
class KVCDoubleProperty : public KVCAccessorProperty<T, double, double, NVAVPropertyType::Double> {
public:
    using KVCAccessorProperty<T, double, double, NVAVPropertyType::Double>::KVCAccessorProperty;
    void SetDouble(NVAVObject* object, double value) override { this->Store(object, value); }
    double GetDouble(NVAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCBoolProperty : public KVCAccessorProperty<T, bool, bool, NVAVPropertyType::Bool> {
public:
    using KVCAccessorProperty<T, bool, bool, NVAVPropertyType::Bool>::KVCAccessorProperty;
    void SetBool(NVAVObject* object, bool value) override { this->Store(object, value); }
    bool GetBool(NVAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCStringProperty
    : public KVCAccessorProperty<T, std::string, const std::string&, NVAVPropertyType::String> {
public:
    using KVCAccessorProperty<T, std::string, const std::string&, NVAVPropertyType::String>::KVCAccessorProperty;
    void SetString(NVAVObject* object, const std::string& value) override { this->Store(object, value); }
    std::string GetString(NVAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCJsonProperty : public KVCAccessorProperty<T, std::string, const std::string&, NVAVPropertyType::JSON> {
public:
    using KVCAccessorProperty<T, std::string, const std::string&, NVAVPropertyType::JSON>::KVCAccessorProperty;
    void SetJson(NVAVObject* object, const std::string& value) override { this->Store(object, value); }
    std::string GetJson(NVAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCSizeProperty
    : public KVCAccessorProperty<T, NVCSizeInteger, const NVCSizeInteger&, NVAVPropertyType::Size> {
public:
    using KVCAccessorProperty<T, NVCSizeInteger, const NVCSizeInteger&, NVAVPropertyType::Size>::KVCAccessorProperty;
    void SetSize(NVAVObject* object, const NVCSizeInteger& value) override { this->Store(object, value); }
    NVCSizeInteger GetSize(NVAVObject* object) override { return this->Load(object); }
};
