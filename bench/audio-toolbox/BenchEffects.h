// What the effect benchmarks share: an installed effect found by the end of its registry name, and
// a stereo 32-bit float unit of it at a rate and slice size.
#pragma once

#include "audio-toolbox/AudioToolbox.h"

#include <string>

namespace BenchEffects {

inline AudioComponent named(const std::string& suffix) {
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        CFStringRef name = nullptr;
        char text[256] = {};
        if (AudioComponentCopyName(c, &name) == noErr) {
            CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(name);
        }
        const std::string s = text;
        if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) return c;
    }
    return nullptr;
}

// Null when the component is missing or refuses an instance.
inline AudioUnit makeStereo(AudioComponent component, double rate, UInt32 slice) {
    AudioUnit unit = nullptr;
    if (!component || AudioComponentInstanceNew(component, &unit) != noErr) return nullptr;
    const auto format = CAStreamBasicDescription(rate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice,
                         sizeof slice);
    return unit;
}

}  // namespace BenchEffects
