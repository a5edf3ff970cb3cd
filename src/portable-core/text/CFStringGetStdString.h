// The characters of a platform string object as a standard string.
//
// Threads: any thread; no state.
#pragma once

#include "core-foundation/CFString.h"

#include <string>

// The string's characters in the encoding (the callers pass kCFStringEncodingUTF8); ""
// for a null object or when any character can't be represented in the encoding.
std::string CFStringGetStdString(CFStringRef string, CFStringEncoding encoding);
