#include "qt-core/Components/TData.h"

TData::TData(CFDataRef data, CFOwnership ownership)
    : TCFType(ownership == kCFOwnershipCopy ? CFDataCreateCopy(kCFAllocatorDefault, data) : data,
              ownership == kCFOwnershipCopy ? kCFOwnershipAdopt : ownership) {}

TData::TData(const UInt8* bytes, CFIndex length)
    : TCFType(CFDataCreate(kCFAllocatorDefault, bytes, length), kCFOwnershipAdopt) {}

TMutableData::TMutableData(CFDataRef data, CFIndex capacity, CFOwnership ownership) {
    if (ownership == kCFOwnershipCopy) SetCFRef(CFDataCreateMutableCopy(kCFAllocatorDefault, capacity, data), kCFOwnershipAdopt);
    else SetCFRef(data, ownership);
}

TMutableData::TMutableData(CFIndex capacity) {
    SetCFRef(CFDataCreateMutable(kCFAllocatorDefault, capacity), kCFOwnershipAdopt);
}

TMutableData::TMutableData(const UInt8* bytes, CFIndex length, CFIndex capacity) : TMutableData(capacity) {
    if (mRef != nullptr) CFDataAppendBytes(static_cast<CFMutableDataRef>(const_cast<void*>(mRef)), bytes, length);
}
