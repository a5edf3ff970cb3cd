#include "qt-core/Components/TCFType.h"

TCFType::TCFType(CFTypeRef ref, CFOwnership ownership) {
    if (ownership == kCFOwnershipAdopt) mRef = ref;
    else if (ownership == kCFOwnershipRetain) mRef = CFRetain(ref);
}

TCFType::~TCFType() {
    if (mRef != nullptr) CFRelease(mRef);
}

CFStringRef TCFType::CopyDescription() const { return CFCopyDescription(mRef); }

CFIndex TCFType::GetRetainCount() const { return CFGetRetainCount(mRef); }

void TCFType::Release() {
    if (mRef != nullptr) CFRelease(mRef);
}

CFTypeRef TCFType::Retain() {
    if (mRef != nullptr) CFRetain(mRef);
    return mRef;
}

void TCFType::SetCFRef(CFTypeRef ref, CFOwnership ownership) {
    CFTypeRef next = nullptr;
    if (ownership == kCFOwnershipAdopt) next = ref;
    else if (ownership == kCFOwnershipRetain) next = CFRetain(ref);
    if (mRef != nullptr) CFRelease(mRef);
    mRef = next;
}
