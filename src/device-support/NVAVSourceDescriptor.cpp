#include "device-support/NVAVSourceDescriptor.h"

#include <cstdio>

std::string NVAVSourceDescriptor::toString() const
{
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s: %s <%s>", NVAVSourceTypeToString(sourceType), name.c_str(),
             devicePath.c_str());
    return buffer;
}

std::string NVAVSourceDescriptor::ComparableDevicePath() const
{
    // These capture devices append per-connection parts to their path; only the head
    // identifies the device.
    static const char* const kHeadOnlyIds[] = {"usb#vid_1164&pid_f5f0", "usb#vid_4e56&pid_0068", "usb#vid_4e56&pid_0075"};
    for (const char* id : kHeadOnlyIds)
        if (devicePath.find(id) != std::string::npos)
            return devicePath.substr(0, 76);
    return devicePath;
}
