#include "core-foundation/CFBase.h"
#include "core-foundation/CFObject.h"
#include "core-foundation/CFStringImpl.h"

#include <cstdio>

std::string cfimpl::Object::describe() const {
    char text[64];
    std::snprintf(text, sizeof text, "<CFType %lu: %p>", static_cast<unsigned long>(typeID), static_cast<const void*>(this));
    return text;
}

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    auto* obj = const_cast<cfimpl::Object*>(cfimpl::asObject(cf));
    if (!obj->immortal) obj->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr) return;
    auto* obj = const_cast<cfimpl::Object*>(cfimpl::asObject(cf));
    if (obj->immortal) return;
    if (obj->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete obj;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (cf == nullptr) return 0;
    const auto* obj = cfimpl::asObject(cf);
    return obj->immortal ? CFIndex(0x7fffffff) : obj->retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? cfimpl::asObject(cf)->typeID : 0; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) return a != nullptr;
    if (a == nullptr || b == nullptr) return false;
    const auto* oa = cfimpl::asObject(a);
    const auto* ob = cfimpl::asObject(b);
    if (oa->typeID != ob->typeID) return false;
    return oa->equals(*ob);
}

CFHashCode CFHash(CFTypeRef cf) { return cf ? cfimpl::asObject(cf)->hash() : 0; }

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    const std::string text = cfimpl::asObject(cf)->describe();
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                   kCFStringEncodingUTF8, false);
}

}  // extern "C"
