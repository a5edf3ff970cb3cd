// What names a VST3 plug-in between the scanner and the host module: its class's id as JUCE
// hashes it, stable while the plug-in is installed, wherever its bundle lies.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

inline juce::String vst3Key(const juce::PluginDescription& description)
{
    return "vst3:" + juce::String::toHexString(description.uniqueId).paddedLeft('0', 8);
}
