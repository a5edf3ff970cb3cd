#include "portable-core/text/CFStringGetStdString.h"

std::string CFStringGetStdString(CFStringRef string, CFStringEncoding encoding)
{
    std::string result;
    if (!string)
        return result;
    const CFIndex length = CFStringGetLength(string);
    // Converted in passes through a small buffer, with no substitute byte, so a
    // character that can't be encoded stops a pass at once.
    UInt8 buffer[512];
    CFIndex position = 0;
    while (position < length) {
        CFIndex used = 0;
        const CFIndex converted =
            CFStringGetBytes(string, CFRangeMake(position, length - position), encoding, 0, false,
                             buffer, sizeof buffer, &used);
        if (converted <= 0)
            return std::string();
        result.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(used));
        position += converted;
    }
    return result;
}
