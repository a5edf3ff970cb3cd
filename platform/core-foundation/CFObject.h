#pragma once
// Internal: the common header of every object of the CoreFoundation stand-in.
// Not part of the interface; only the platform stand-ins' sources include it (to make their own
// CF types, as the AppKit stand-in's events).

#include "core-foundation/CFBase.h"

#include <atomic>
#include <string>

namespace cfimpl {

enum TypeIDs : CFTypeID {
    kStringTypeID = 7,
    kBooleanTypeID = 21,
    kNumberTypeID = 22,
    kURLTypeID = 29,
    kUUIDTypeID = 33,
    kBundleTypeID = 31,
    kDictionaryTypeID = 18,
    kArrayTypeID = 19,
    kDataTypeID = 20,
    kReadStreamTypeID = 38,
    kWriteStreamTypeID = 39,
};

struct Object {
    explicit Object(CFTypeID type, bool immortal = false) : typeID(type), immortal(immortal) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Same type is guaranteed by the caller.
    virtual bool equals(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
    // The text of CFCopyDescription and of "%@" in format strings.
    virtual std::string describe() const;

    std::atomic<CFIndex> retainCount{1};
    const CFTypeID typeID;
    const bool immortal;  // constants: retain and release do nothing
};

inline const Object* asObject(CFTypeRef cf) { return static_cast<const Object*>(cf); }

// The object if it is of the given type, else null.
template <typename T>
const T* cast(CFTypeRef cf, CFTypeID type) {
    if (cf == nullptr || asObject(cf)->typeID != type) return nullptr;
    return static_cast<const T*>(asObject(cf));
}

}  // namespace cfimpl
