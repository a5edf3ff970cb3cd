// Addresses of the system audio object's properties that more than one device observer reads.
#pragma once

#include "core-audio/AudioHardware.h"

namespace NVTSSystemObjectAddresses {

inline constexpr AudioObjectPropertyAddress kDefaultOutputAddress{kAudioHardwarePropertyDefaultOutputDevice,
                                                                  kAudioObjectPropertyScopeGlobal,
                                                                  kAudioObjectPropertyElementMain};

}  // namespace NVTSSystemObjectAddresses
