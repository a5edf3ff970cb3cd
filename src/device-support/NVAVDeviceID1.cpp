/*
 * Formats a hardware identity as readable text, leaving out the bus prefix when the kind is
 * neither USB nor PCI.
 */
#include "device-support/NVAVDeviceID1.h"

#include <cstdio>

std::string NVAVDeviceID1::toString() const
{
    const char* prefix = busKind == kNVAVBusKindUSB ? "USB VID/PID: " : busKind == kNVAVBusKindPCI ? "PCI SSID: " : "";
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%s0x%04x/0x%04x (%x)", prefix, unsigned(vendorID), unsigned(productID),
             unsigned(locationID));
    return buffer;
}
