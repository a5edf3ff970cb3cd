// The VST3 host of the Audio Component registry (audio-toolbox/AudioComponentBridge.h): JUCE's
// VST3 hosting opens the plug-in named by its key in its bundle, and the shared JUCE table drives it.

#include "audio-toolbox/AudioComponentBridge.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "sample-recorder/JuceComponentTable.h"
#include "sample-recorder/Vst3Key.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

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

// The flags JUCE drops of the plug-in's parameters (read-only meters, hidden ones), from its edit
// controller when its component is one.
// The plug-in's objects follow the VST3 binary interface; they need not be C++ objects with C++
// type information (a plug-in written in C), which the sanitizer's type check would take for one.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
std::vector<uint32_t> parameterFlags(juce::AudioProcessor& processor)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(&processor))
        plugin->getExtensions(visitor);
    std::vector<uint32_t> flags;
    Steinberg::Vst::IEditController* controller = nullptr;
    if (visitor.component == nullptr
        || visitor.component->queryInterface(Steinberg::Vst::IEditController::iid, (void**) &controller) != Steinberg::kResultOk
        || controller == nullptr)
    {
        // A controller of its own, which the host does not reach: a parameter the host may not
        // automate is taken for the plug-in's own to change (its meters are such).
        for (auto* parameter : processor.getParameters())
            flags.push_back(parameter->isAutomatable() ? 0u : (uint32_t) AUDIO_COMPONENT_PARAMETER_READ_ONLY);
        return flags;
    }
    const int count = controller->getParameterCount();
    // JUCE numbers the parameters as the controller does.
    if (count == processor.getParameters().size())
        for (int i = 0; i < count; ++i)
        {
            Steinberg::Vst::ParameterInfo info{};
            uint32_t own = 0;
            if (controller->getParameterInfo(i, info) == Steinberg::kResultOk)
            {
                if (info.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly)
                    own |= AUDIO_COMPONENT_PARAMETER_READ_ONLY;
                if (info.flags & Steinberg::Vst::ParameterInfo::kIsHidden)
                    own |= AUDIO_COMPONENT_PARAMETER_HIDDEN;
            }
            flags.push_back(own);
        }
    controller->release();
    return flags;
}

AudioComponentPlugInInstance* open(const char* bundle, const char* key)
{
    if (bundle == nullptr || key == nullptr)
        return nullptr;
    // The hosting loads the module by this path: only when nobody else can swap what it names.
    if (AudioToolboxInternal::trustedCodePath(AudioToolboxInternal::vst3ModuleOf(bundle)).empty())
        return nullptr;
    const auto bundlePath = juce::String::fromUTF8(bundle), plugInKey = juce::String::fromUTF8(key);
    // Kept by the instance: it makes the copies a per-channel effect runs as.
    return JuceComponentTable::open([bundlePath, plugInKey] { return make(bundlePath, plugInKey); }, parameterFlags);
}

const AudioComponentPlugInInterface plugInInterface = JuceComponentTable::interface();
const AudioComponentBridgeInterface bridgeInterface{AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION, open, &plugInInterface};
} // namespace

extern "C" __attribute__((visibility("default"))) const AudioComponentBridgeInterface* AudioComponentBridge()
{
    return &bridgeInterface;
}
