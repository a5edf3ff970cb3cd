// An OSStatus as the four characters it often spells ('?' for any that is not printable), for the
// audio graph's error lines.
#pragma once

#include "core-foundation/MacTypes.h"

#include <string>

namespace NVTSAudioGraphStatusText {

inline std::string statusText(OSStatus status)
{
    const UInt32 code = static_cast<UInt32>(status);
    std::string text{static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                     static_cast<char>(code)};
    for (char& c : text)
        if (c < 0x20 || c > 0x7e) c = '?';
    return text;
}

}  // namespace NVTSAudioGraphStatusText
