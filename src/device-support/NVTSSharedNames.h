// Identifiers that several subsystems must spell identically: the virtual devices' names and
// UIDs (from the driver's own table), the mix identifiers, the predefined channel groups and
// the microphone input prefix. Include this header rather than repeating a text.
#pragma once

#include "virtual-audio/NVTSVirtualDeviceNames.h"

#include <string>
#include <vector>

namespace NVTSSharedNames {

// Mixes.
inline const std::string kMixIDMonitor = "com.norvane.mix.local";
inline const std::string kMixIDStream = "com.norvane.mix.stream";
inline const std::string kMixIDMicrophoneFX = "com.norvane.mix.microphoneFX";

// Output sides of the loop-back pairs the mixes play into, and the aggregate output.
inline const std::string kStreamOutputUID = NVTSVirtualDeviceNames::kStreamOutputUID;  // "NorvaneTessaroStreamOut"
inline const std::string kMicrophoneFXOutputUID =
    NVTSVirtualDeviceNames::kUIDBaseByName.at(NVTSVirtualDeviceNames::kMicrophoneFXName) +
    NVTSVirtualDeviceNames::kOutSuffix;  // "NorvaneTessaroMicrophoneFXOut"
inline const std::string kAggregateOutputUID = NVTSVirtualDeviceNames::kAggregateOutputUID;
inline const std::string kAggregateOutputName = NVTSVirtualDeviceNames::kAggregateOutputName;

// The eight predefined channel groups: their identifiers are the channel device names, in
// the canonical order.
inline const std::vector<std::string>& PredefinedInputGroupIDs() { return NVTSVirtualDeviceNames::kChannelNames; }

// Microphone channel identifiers begin with this text.
inline const std::string kMicInPrefix = NVTSVirtualDeviceNames::kMicInName;  // "Tessaro Mic In"

}  // namespace NVTSSharedNames
