#pragma once
// Internal: the Audio Component registry. In registry order: the built-in units, in-process
// components (Simulation.h), then the plug-in bundles of the simulation's folders, the user's
// component folder ($XDG_DATA_HOME/Audio/Plug-Ins/Components) and the plug-in folder beside
// the program (<program folder>/plugins, the installed private folder's, or <build>/plugins when
// the program runs from its build tree), last the desktop's installed effects of other formats
// (HostedPlugIns.h). A bundle's code is loaded when its first instance is made, and only from a
// file that others cannot write to (trustedForCode). Thread-safe.

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/AudioComponentPlugIn.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/Simulation.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AUAudioUnit;

struct OpaqueAudioComponent {
    virtual ~OpaqueAudioComponent() = default;
};

namespace AudioToolboxInternal {

class AudioUnitBase;
class Component;
using UnitFactory = AudioUnitBase* (*)(Component* component);
// A version-3 class (AUAudioUnit::Factory without the header).
using Version3Factory = class ::AUAudioUnit* (*)(const AudioComponentDescription&, UInt32, OSStatus*);

class Component : public OpaqueAudioComponent {
public:
    AudioComponentDescription description{};
    std::string name;  // "Manufacturer: Name"
    UInt32 version = 0;
    UnitFactory builtIn = nullptr;
    const AudioComponentPlugInInterface* table = nullptr;  // in-process, or the bundle's once loaded
    bool passThrough = false;                              // an in-process effect without code
    Version3Factory version3 = nullptr;                    // a registered version-3 class
    std::string bundlePath;
    std::string libraryPath;
    std::string factoryName;
    std::unique_ptr<AudioToolboxSimulation::EffectSpec> effect;  // a simulated test effect
    std::shared_ptr<const HostedPlugIn> hosted;                  // an installed plug-in of another format
    bool present = true;
    bool hidden = false;  // hidden by the simulation
    bool removed = false;  // an in-process component after a reset
};

// <program folder>/plugins, and <build>/plugins when the program runs from a build tree.
std::vector<std::string> programPlugInFolders();
// A program that lies in the plug-in folder itself (the effect host) names it: the VST3 host
// module is found there.
void addProgramPlugInFolder(const std::string& folder);

class ComponentRegistry {
public:
    static ComponentRegistry& get();

    Component* findNext(Component* after, const AudioComponentDescription* desc);
    UInt32 count(const AudioComponentDescription* desc);
    // A new unit, or null with the reason in status.
    AudioUnitBase* instantiate(Component* component, OSStatus* status);
    bool valid(const Component* component);
    // The component of these codes in that bundle, its folder scanned for it (an effect host's).
    Component* bundleComponent(const std::string& bundlePath, const AudioComponentDescription& desc);

    void registerInProcess(const AudioComponentDescription& desc, const std::string& name, UInt32 version,
                           const AudioComponentPlugInInterface* table);
    // A version-3 class, listed like an in-process component for the rest of the process.
    void registerVersion3(const AudioComponentDescription& desc, const std::string& name, UInt32 version,
                          Version3Factory factory);
    void registerEffect(const AudioComponentDescription& desc, const std::string& name,
                        const AudioToolboxSimulation::EffectSpec& spec);
    void setHidden(const AudioComponentDescription& desc, bool hidden);
    void addFolder(const std::string& folder);
    void reset();

private:
    ComponentRegistry();
    // The bundles, and the desktop's plug-ins (effects only) when desc could match one.
    // installed: the desktop's plug-ins to merge, null when the lookup is of another type.
    void scanLocked(const HostedPlugInList* installed);
    void scanFolderLocked(const std::string& folder, std::vector<Component*>& seen);
    void scanHostedLocked(const HostedPlugInList& installed, std::vector<Component*>& seen);
    bool scanned();
    bool loadLocked(Component* component);

    std::mutex mMutex;
    std::vector<std::unique_ptr<Component>> mEntries;  // never shrinks: handles stay valid
    std::vector<std::string> mFolders;
    bool mScanned = false;
};

}  // namespace AudioToolboxInternal
