#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFObject.h"

#include <utility>
#include <vector>

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, reinterpret_cast<const void*>(&CFRetain),
                                                reinterpret_cast<const void*>(&CFRelease), nullptr,
                                                reinterpret_cast<const void*>(&CFEqual)};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, reinterpret_cast<const void*>(&CFRetain), reinterpret_cast<const void*>(&CFRelease), nullptr,
    reinterpret_cast<const void*>(&CFEqual), reinterpret_cast<const void*>(&CFHash)};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, reinterpret_cast<const void*>(&CFRetain), reinterpret_cast<const void*>(&CFRelease), nullptr,
    reinterpret_cast<const void*>(&CFEqual)};

struct CFArrayImpl : cfimpl::Object {
    explicit CFArrayImpl(bool retains) : cfimpl::Object(cfimpl::kArrayTypeID), retains(retains) {}
    ~CFArrayImpl() override {
        if (retains)
            for (const void* v : values) CFRelease(v);
    }
    bool equals(const cfimpl::Object& other) const override {
        const auto& o = static_cast<const CFArrayImpl&>(other);
        if (values.size() != o.values.size()) return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!(retains ? CFEqual(values[i], o.values[i]) : values[i] == o.values[i])) return false;
        return true;
    }
    const bool retains;
    std::vector<const void*> values;
};

struct CFDictionaryImpl : cfimpl::Object {
    CFDictionaryImpl(bool retainKeys, bool retainValues)
        : cfimpl::Object(cfimpl::kDictionaryTypeID), retainKeys(retainKeys), retainValues(retainValues) {}
    ~CFDictionaryImpl() override {
        for (auto& [k, v] : entries) {
            if (retainKeys) CFRelease(k);
            if (retainValues) CFRelease(v);
        }
    }
    bool sameKey(const void* a, const void* b) const { return retainKeys ? CFEqual(a, b) : a == b; }
    long find(const void* key) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (sameKey(entries[i].first, key)) return long(i);
        return -1;
    }
    bool equals(const cfimpl::Object& other) const override {
        const auto& o = static_cast<const CFDictionaryImpl&>(other);
        if (entries.size() != o.entries.size()) return false;
        for (const auto& [k, v] : entries) {
            const long j = o.find(k);
            if (j < 0) return false;
            const void* ov = o.entries[size_t(j)].second;
            if (!(retainValues ? CFEqual(v, ov) : v == ov)) return false;
        }
        return true;
    }
    void set(const void* key, const void* value) {
        if (retainKeys) CFRetain(key);
        if (retainValues) CFRetain(value);
        const long i = find(key);
        if (i >= 0) {
            auto& e = entries[size_t(i)];
            if (retainKeys) CFRelease(e.first);
            if (retainValues) CFRelease(e.second);
            e = {key, value};
        } else {
            entries.emplace_back(key, value);
        }
    }
    const bool retainKeys;
    const bool retainValues;
    std::vector<std::pair<const void*, const void*>> entries;  // small dictionaries: linear search
};

namespace {
CFArrayImpl* mutableArray(CFMutableArrayRef a) { return a && a->typeID == cfimpl::kArrayTypeID ? a : nullptr; }
const CFArrayImpl* array(CFArrayRef a) { return cfimpl::cast<CFArrayImpl>(a, cfimpl::kArrayTypeID); }
CFDictionaryImpl* mutableDict(CFMutableDictionaryRef d) {
    return d && d->typeID == cfimpl::kDictionaryTypeID ? d : nullptr;
}
const CFDictionaryImpl* dict(CFDictionaryRef d) { return cfimpl::cast<CFDictionaryImpl>(d, cfimpl::kDictionaryTypeID); }
}  // namespace

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return cfimpl::kArrayTypeID; }

CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (numValues > 0 && values == nullptr)) return nullptr;
    CFMutableArrayRef a = CFArrayCreateMutable(alloc, numValues, callBacks);
    for (CFIndex i = 0; i < numValues; ++i) CFArrayAppendValue(a, values[i]);
    return a;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
    return new CFArrayImpl(callBacks != nullptr && callBacks->retain != nullptr);
}

void CFArrayAppendValue(CFMutableArrayRef a, const void* value) {
    CFArrayImpl* impl = mutableArray(a);
    if (impl == nullptr || (impl->retains && value == nullptr)) return;
    if (impl->retains) CFRetain(value);
    impl->values.push_back(value);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef a) { return CFArrayCreateMutableCopy(alloc, 0, a); }

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef a) {
    const auto* impl = array(a);
    if (impl == nullptr) return nullptr;
    auto* copy = new CFArrayImpl(impl->retains);
    copy->values = impl->values;
    if (copy->retains)
        for (const void* v : copy->values) CFRetain(v);
    return copy;
}

void CFArrayReplaceValues(CFMutableArrayRef a, CFRange range, const void** newValues, CFIndex newCount) {
    CFArrayImpl* impl = mutableArray(a);
    if (impl == nullptr || range.location < 0 || range.length < 0 || newCount < 0 ||
        size_t(range.location) > impl->values.size() ||
        size_t(range.length) > impl->values.size() - size_t(range.location) || (newCount > 0 && newValues == nullptr))
        return;
    if (impl->retains)
        for (CFIndex i = 0; i < newCount; ++i)
            if (newValues[i] == nullptr) return;
    const auto first = impl->values.begin() + range.location;
    std::vector<const void*> removed(first, first + range.length);
    impl->values.erase(first, first + range.length);
    impl->values.insert(impl->values.begin() + range.location, newValues, newValues + newCount);
    if (impl->retains) {
        for (CFIndex i = 0; i < newCount; ++i) CFRetain(newValues[i]);
        for (const void* v : removed) CFRelease(v);  // after the retains: a value may be put back
    }
}

CFIndex CFArrayGetCount(CFArrayRef a) {
    const auto* impl = array(a);
    return impl ? CFIndex(impl->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef a, CFIndex index) {
    const auto* impl = array(a);
    if (impl == nullptr || index < 0 || size_t(index) >= impl->values.size()) return nullptr;
    return impl->values[size_t(index)];
}

CFTypeID CFDictionaryGetTypeID(void) { return cfimpl::kDictionaryTypeID; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (keys == nullptr || values == nullptr))) return nullptr;
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(alloc, numValues, keyCallBacks, valueCallBacks);
    for (CFIndex i = 0; i < numValues; ++i) CFDictionarySetValue(d, keys[i], values[i]);
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    return new CFDictionaryImpl(keyCallBacks != nullptr && keyCallBacks->retain != nullptr,
                                valueCallBacks != nullptr && valueCallBacks->retain != nullptr);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef d) {
    return CFDictionaryCreateMutableCopy(alloc, 0, d);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef d) {
    const auto* impl = dict(d);
    if (impl == nullptr) return nullptr;
    auto* copy = new CFDictionaryImpl(impl->retainKeys, impl->retainValues);
    for (const auto& [k, v] : impl->entries) copy->set(k, v);
    return copy;
}

void CFDictionarySetValue(CFMutableDictionaryRef d, const void* key, const void* value) {
    CFDictionaryImpl* impl = mutableDict(d);
    if (impl == nullptr || (impl->retainKeys && key == nullptr) || (impl->retainValues && value == nullptr)) return;
    impl->set(key, value);
}

void CFDictionaryAddValue(CFMutableDictionaryRef d, const void* key, const void* value) {
    CFDictionaryImpl* impl = mutableDict(d);
    if (impl == nullptr || impl->find(key) >= 0) return;
    CFDictionarySetValue(d, key, value);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef d) {
    const auto* impl = dict(d);
    return impl ? CFIndex(impl->entries.size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key) {
    const auto* impl = dict(d);
    if (impl == nullptr) return nullptr;
    const long i = impl->find(key);
    return i < 0 ? nullptr : impl->entries[size_t(i)].second;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef d, const void* key) {
    const auto* impl = dict(d);
    return impl != nullptr && impl->find(key) >= 0;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef d, const void** keys, const void** values) {
    const auto* impl = dict(d);
    if (impl == nullptr) return;
    for (size_t i = 0; i < impl->entries.size(); ++i) {
        if (keys) keys[i] = impl->entries[i].first;
        if (values) values[i] = impl->entries[i].second;
    }
}

}  // extern "C"
