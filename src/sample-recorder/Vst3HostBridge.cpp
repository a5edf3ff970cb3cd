// The VST3 host of the Audio Component registry (audio-toolbox/AudioComponentBridge.h): JUCE's
// VST3 hosting opens the plug-in named by its key in its bundle, and the shared JUCE table drives it.

#include "audio-toolbox/AudioComponentBridge.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "sample-recorder/JuceComponentTable.h"
#include "sample-recorder/Vst3Key.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <dlfcn.h>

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

// The plug-in's objects follow the VST3 binary interface; they need not be C++ objects with C++
// type information (a plug-in written in C), which the sanitizer's type check would take for one.
#if defined(__clang__)
#define TESSARO_PLUGIN_OBJECTS __attribute__((no_sanitize("vptr")))
#else
#define TESSARO_PLUGIN_OBJECTS
#endif

// The read-only and hidden flags of a controller's parameters, in its order.
TESSARO_PLUGIN_OBJECTS std::vector<uint32_t> flagsOf(Steinberg::Vst::IEditController& controller)
{
    std::vector<uint32_t> flags;
    for (int i = 0, count = controller.getParameterCount(); i < count; ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        uint32_t own = 0;
        if (controller.getParameterInfo(i, info) == Steinberg::kResultOk)
        {
            if (info.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly)
                own |= AUDIO_COMPONENT_PARAMETER_READ_ONLY;
            if (info.flags & Steinberg::Vst::ParameterInfo::kIsHidden)
                own |= AUDIO_COMPONENT_PARAMETER_HIDDEN;
        }
        flags.push_back(own);
    }
    return flags;
}

// What the second controller is given as its host: a name, and no objects of the host's.
class ListingHost final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override
    {
        const char16_t own[] = u"Tessaro";
        std::copy(std::begin(own), std::end(own), name);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Vst::IHostApplication::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the stack of the listing, past the controller's terminate and release.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// A controller of its own, which the hosting keeps to itself: a second one of its class, made
// from the module already loaded, tells the flags and is let go again.
TESSARO_PLUGIN_OBJECTS std::vector<uint32_t> flagsOfOwnController(Steinberg::Vst::IComponent& component, const std::string& module)
{
    Steinberg::TUID controllerClass{};
    if (module.empty() || component.getControllerClassId(controllerClass) != Steinberg::kResultOk)
        return {};
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return {};
    std::vector<uint32_t> flags;
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory"));
    if (Steinberg::IPluginFactory* factory = getFactory == nullptr ? nullptr : getFactory())
    {
        void* made = nullptr;
        if (factory->createInstance(controllerClass, Steinberg::Vst::IEditController::iid, &made) == Steinberg::kResultOk
            && made != nullptr)
        {
            auto* controller = static_cast<Steinberg::Vst::IEditController*>(made);
            ListingHost host;
            if (controller->initialize(&host) == Steinberg::kResultOk)
            {
                flags = flagsOf(*controller);
                controller->terminate();
            }
            controller->release();
        }
        factory->release();
    }
    dlclose(library);
    return flags;
}

// The flags JUCE drops of the plug-in's parameters (read-only meters, hidden ones such as a
// framework's own "Sample Rate" and "Buffer Size"), from its edit controller.
TESSARO_PLUGIN_OBJECTS std::vector<uint32_t> parameterFlags(juce::AudioProcessor& processor, const std::string& module)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(&processor))
        plugin->getExtensions(visitor);
    const int count = processor.getParameters().size();
    std::vector<uint32_t> flags;
    Steinberg::Vst::IEditController* controller = nullptr;
    if (visitor.component != nullptr
        && visitor.component->queryInterface(Steinberg::Vst::IEditController::iid, (void**) &controller) == Steinberg::kResultOk
        && controller != nullptr)
    {
        flags = flagsOf(*controller);
        controller->release();
    }
    else if (visitor.component != nullptr)
        flags = flagsOfOwnController(*visitor.component, module);
    // JUCE numbers the parameters as the controller does.
    if (flags.size() == (size_t) count)
        return flags;
    // No controller to ask: a parameter the host may not automate is taken for the plug-in's own
    // to change (its meters are such).
    flags.clear();
    for (auto* parameter : processor.getParameters())
        flags.push_back(parameter->isAutomatable() ? 0u : (uint32_t) AUDIO_COMPONENT_PARAMETER_READ_ONLY);
    return flags;
}

AudioComponentPlugInInstance* open(const char* bundle, const char* key)
{
    if (bundle == nullptr || key == nullptr)
        return nullptr;
    // The hosting loads the module by this path: only when nobody else can swap what it names.
    const std::string module = AudioToolboxInternal::vst3ModuleOf(bundle);
    if (AudioToolboxInternal::trustedCodePath(module).empty())
        return nullptr;
    const auto bundlePath = juce::String::fromUTF8(bundle), plugInKey = juce::String::fromUTF8(key);
    // Kept by the instance: it makes the copies a per-channel effect runs as.
    return JuceComponentTable::open([bundlePath, plugInKey] { return make(bundlePath, plugInKey); },
                                    [module](juce::AudioProcessor& processor) { return parameterFlags(processor, module); });
}

const AudioComponentPlugInInterface plugInInterface = JuceComponentTable::interface();
const AudioComponentBridgeInterface bridgeInterface{AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION, open, &plugInInterface};
} // namespace

extern "C" __attribute__((visibility("default"))) const AudioComponentBridgeInterface* AudioComponentBridge()
{
    return &bridgeInterface;
}
