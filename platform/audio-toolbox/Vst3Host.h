#pragma once
// Internal: the VST3 side of the hosted plug-ins. The folders are VST3_PATH when set (':'
// separated), else ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3. Each bundle (*.vst3) is
// listed by the scanner program beside the host module (AudioComponentBridge.h) in a process of
// its own, as HostedPlugIns.h describes. Instances are made by the host module, loaded when the
// first is made, and are units over its plug-in interface.

#include "audio-toolbox/AudioComponentEditor.h"
#include "audio-toolbox/HostedPlugIns.h"

#include <string>
#include <vector>

namespace AudioToolboxInternal {

std::vector<std::string> vst3Folders();
const HostedFormat& vst3Format();
// The host module's editor interface when table is its plug-in table (an instance it opened), else
// null (no module, a module without editors, or another bundle's table).
const AudioComponentEditorInterface* vst3Editors(const AudioComponentPlugInInterface* table);

}  // namespace AudioToolboxInternal
