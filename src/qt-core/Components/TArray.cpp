#include "qt-core/Components/TArray.h"

TArray::TArray(CFArrayRef array, CFOwnership ownership)
    : TCFType(ownership == kCFOwnershipCopy ? CFArrayCreateCopy(kCFAllocatorDefault, array) : array,
              ownership == kCFOwnershipCopy ? kCFOwnershipAdopt : ownership) {}

TArray::TArray(const void** values, CFIndex count, const CFArrayCallBacks* callBacks)
    : TCFType(CFArrayCreate(kCFAllocatorDefault, values, count, callBacks), kCFOwnershipAdopt) {}

TMutableArray::TMutableArray(CFMutableArrayRef array, CFIndex capacity, CFOwnership ownership) {
    if (ownership == kCFOwnershipCopy) SetCFRef(CFArrayCreateMutableCopy(kCFAllocatorDefault, capacity, array), kCFOwnershipAdopt);
    else SetCFRef(array, ownership);
}

TMutableArray::TMutableArray(CFIndex capacity, const CFArrayCallBacks* callBacks) {
    SetCFRef(CFArrayCreateMutable(kCFAllocatorDefault, capacity, callBacks), kCFOwnershipAdopt);
}

TMutableArray::TMutableArray(const void** values, CFIndex count, CFIndex capacity, const CFArrayCallBacks* callBacks)
    : TMutableArray(capacity, callBacks) {
    if (mRef != nullptr)
        CFArrayReplaceValues(static_cast<CFMutableArrayRef>(const_cast<void*>(mRef)), CFRangeMake(0, 0), values, count);
}
