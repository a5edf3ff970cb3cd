#pragma once
// Dictionaries of the CoreFoundation stand-in (declared for interfaces that pass them).

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFDictionaryImpl* CFDictionaryRef;

}  // extern "C"
