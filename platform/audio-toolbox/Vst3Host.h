#pragma once
// Internal: the VST3 side of the hosted plug-ins. The folders are VST3_PATH when set (':'
// separated), else ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3. Each bundle (*.vst3) is
// listed by the scanner program beside the host module (AudioComponentBridge.h) in a process
// of its own, with a time limit: a bundle that crashes, hangs or lists nothing usable is
// skipped with a log line. A bundle's listing is kept while the bundle is unchanged.
// Instances are made by the host module and are units over its plug-in interface.

#include "audio-toolbox/HostedPlugIns.h"

#include <string>
#include <utility>
#include <vector>

namespace AudioToolboxInternal {

std::vector<std::string> vst3Folders();
std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> scanVst3(const std::vector<std::string>& folders);

}  // namespace AudioToolboxInternal
