#pragma once
// Internal: the desktop's installed effect plug-ins of other formats (LV2 through lilv, VST3
// through the program's host module), served by the registry as effect components beside its own bundles. Each has stable codes: type
// 'aufx', a subtype from its URI and a manufacturer code from its maker, letters and digits
// only so that plug-in identifiers built from them stay plain text. The list is cached and
// scanned again when one of the plug-in folders changes.
//
// Threads: any but an audio thread; the registry calls under its own lock.

#include "audio-toolbox/AudioComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace AudioToolboxInternal {

class AudioUnitBase;
class Component;

class HostedPlugIn {
public:
    virtual ~HostedPlugIn() = default;
    // A new unit for the registry's component, or null with the reason in status.
    virtual AudioUnitBase* instantiate(Component* component, OSStatus* status) const = 0;

    AudioComponentDescription description{};
    std::string name;  // "Maker: Name", without '/'
    UInt32 version = 0;
    std::string key;     // what names the plug-in in its format (an LV2 URI, a VST3 class id)
    std::string bundle;  // its bundle folder
};

using HostedPlugInList = std::vector<std::shared_ptr<const HostedPlugIn>>;

// The installed plug-ins, in a stable order (by key).
HostedPlugInList installedHostedPlugIns();

// Four letters or digits from a text, for the codes of hosted plug-ins; salt picks another code
// when two plug-ins would share one.
OSType hostedCode(const std::string& text, UInt32 salt = 0);
// Gives the plug-ins of one format their codes: subtype from the key, manufacturer from the
// maker, both stable; a clash with an earlier plug-in takes the next salt.
void assignHostedCodes(std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>>& plugInsWithMaker);
// A format's plug-in folders: the variable's ':'-separated absolute paths when it is set (empty:
// none), else the folder below the home folder, then the system folders.
std::vector<std::string> plugInFolders(const char* variable, const char* inHome, std::vector<std::string> system);
// "Maker: Name" with the characters the plug-in identifier reserves replaced.
std::string hostedRegistryName(const std::string& maker, const std::string& name);

}  // namespace AudioToolboxInternal
