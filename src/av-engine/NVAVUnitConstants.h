// Names the units share beside the common property names: the pin properties of a unit.
// constexpr, so valid in any static initialiser. Threads: immutable; any thread.
#pragma once

#include "av-engine/NVAVCommonConstants.h"

inline constexpr char kNVAVPropPinInput0FramerateFps[] = "Pin Input 0 Framerate (fps)";
inline constexpr char kNVAVPropPinOutput0ConnectedTo[] = "Pin Output 0 Connected to";
inline constexpr char kNVAVPropPinOutput1ConnectedTo[] = "Pin Output 1 Connected to";
inline constexpr char kNVAVPropPinOutput2ConnectedTo[] = "Pin Output 2 Connected to";
