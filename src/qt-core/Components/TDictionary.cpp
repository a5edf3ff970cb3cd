#include "qt-core/Components/TDictionary.h"

TDictionary::TDictionary(CFDictionaryRef dictionary, CFOwnership ownership)
    : TCFType(ownership == kCFOwnershipCopy ? CFDictionaryCreateCopy(kCFAllocatorDefault, dictionary) : dictionary,
              ownership == kCFOwnershipCopy ? kCFOwnershipAdopt : ownership) {}

TDictionary::TDictionary(const void** keys, const void** values, CFIndex count,
                         const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
    : TCFType(CFDictionaryCreate(kCFAllocatorDefault, keys, values, count, keyCallBacks, valueCallBacks),
              kCFOwnershipAdopt) {}

TMutableDictionary::TMutableDictionary(CFDictionaryRef dictionary, CFIndex capacity, CFOwnership ownership) {
    if (ownership == kCFOwnershipCopy)
        SetCFRef(CFDictionaryCreateMutableCopy(kCFAllocatorDefault, capacity, dictionary), kCFOwnershipAdopt);
    else SetCFRef(dictionary, ownership);
}

TMutableDictionary::TMutableDictionary(CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
                                       const CFDictionaryValueCallBacks* valueCallBacks) {
    SetCFRef(CFDictionaryCreateMutable(kCFAllocatorDefault, capacity, keyCallBacks, valueCallBacks), kCFOwnershipAdopt);
}
