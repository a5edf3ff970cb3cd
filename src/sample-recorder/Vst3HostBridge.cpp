// The VST3 host of the Audio Component registry (audio-toolbox/AudioComponentBridge.h): JUCE's
// VST3 hosting opens the plug-in named by its key in its bundle, and the shared JUCE table drives it.

#include "audio-toolbox/AudioComponentBridge.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "sample-recorder/JuceComponentTable.h"
#include "sample-recorder/Vst3Key.h"

namespace
{
std::unique_ptr<juce::AudioProcessor> make(const juce::String& bundle, const juce::String& key)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle);
    for (auto* description : types)
        if (vst3Key(*description) == key)
        {
            juce::String error;
            // The rate and block size are placeholders: prepare gives the chain's.
            return format.createInstanceFromDescription(*description, 48000.0, 512, error);
        }
    return nullptr;
}

AudioComponentPlugInInstance* open(const char* bundle, const char* key)
{
    if (bundle == nullptr || key == nullptr)
        return nullptr;
    // The hosting loads the module by this path: only when nobody else can swap what it names.
    if (AudioToolboxInternal::trustedCodePath(AudioToolboxInternal::vst3ModuleOf(bundle)).empty())
        return nullptr;
    const auto bundlePath = juce::String::fromUTF8(bundle), plugInKey = juce::String::fromUTF8(key);
    return JuceComponentTable::open([&] { return make(bundlePath, plugInKey); });
}

const AudioComponentPlugInInterface plugInInterface = JuceComponentTable::interface();
const AudioComponentBridgeInterface bridgeInterface{AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION, open, &plugInInterface};
} // namespace

extern "C" __attribute__((visibility("default"))) const AudioComponentBridgeInterface* AudioComponentBridge()
{
    return &bridgeInterface;
}
