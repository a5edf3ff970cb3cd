// The registry's plug-in interface (audio-toolbox/AudioComponentPlugIn.h) over a JUCE processor,
// shared by the bundles built from JUCE. Processors are made and destroyed on a JUCE message
// thread of the bundle's own, which runs while an instance is open, and their parameter texts,
// state and preparing run there too, whichever thread calls (as JUCE's VST3 hosting asks); process runs the processor's
// processBlock on the host's audio thread under its callback lock; parameters are the
// processor's, normalised; the bypass is its bypass parameter; the state is its state
// information. A processor whose buses differ from the chain's channels runs as desktop hosts
// run it: a mono one once per channel (copies made with the same function, given the first one's
// state, parameters and bypass), a stereo one on one channel fed it twice with its outputs mixed
// down, further input buses (side chains) switched off or fed silence. The parameter listener hears every change the processor makes itself, on the
// message thread, never one the host made; such a change (its editor's, say) reaches the copies too.
#pragma once

#include "audio-toolbox/AudioComponentPlugIn.h"

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class AudioProcessor;
}

namespace JuceComponentTable
{
// An instance over the processor make returns (called on the message thread, kept for the
// per-channel copies); null when it returns none.
// flags, when given, tells the AUDIO_COMPONENT_PARAMETER_* flags of each parameter (by index) that
// JUCE does not carry; called once on the message thread with the first processor.
using ParameterFlags = std::function<std::vector<uint32_t>(juce::AudioProcessor&)>;
AudioComponentPlugInInstance* open(const std::function<std::unique_ptr<juce::AudioProcessor>()>& make,
                                   const ParameterFlags& flags = {});
// The table; its open entry is null, as every bundle opens its own processors.
AudioComponentPlugInInterface interface();
// The instance's first processor (the one an editor shows; its copies follow its parameters).
juce::AudioProcessor* processorOf(AudioComponentPlugInInstance* instance);
// Runs function on the message thread of the instances and returns once it has run.
void callOnMessageThread(const std::function<void()>& function);
} // namespace JuceComponentTable
