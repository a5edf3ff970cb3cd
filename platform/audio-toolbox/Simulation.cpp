#include "audio-toolbox/Simulation.h"

#include "audio-toolbox/ComponentRegistry.h"

namespace AudioToolboxSimulation {

void reset() { AudioToolboxInternal::ComponentRegistry::get().reset(); }

void registerComponent(const AudioComponentDescription& description, const std::string& name, UInt32 version,
                       const AudioComponentPlugInInterface* table) {
    AudioToolboxInternal::ComponentRegistry::get().registerInProcess(description, name, version, table);
}

void addComponentFolder(const std::string& folder) { AudioToolboxInternal::ComponentRegistry::get().addFolder(folder); }

}  // namespace AudioToolboxSimulation
