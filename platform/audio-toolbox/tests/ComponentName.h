#pragma once

#include "audio-toolbox/AudioComponent.h"
#include "core-foundation/CFString.h"

#include <string>

// A component's name as UTF-8, empty when it has none.
inline std::string componentName(AudioComponent c) {
    CFStringRef name = nullptr;
    char text[512] = {};
    if (AudioComponentCopyName(c, &name) == noErr) {
        CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
        CFRelease(name);
    }
    return text;
}
