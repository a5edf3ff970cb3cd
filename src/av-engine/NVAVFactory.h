// The platform hooks the engine manager and the unit factories call at fixed points: manager
// set-up and tear-down, extra system information, the platform's sources, and platform
// sources, sinks and filters by configuration. This platform has no platform units yet: the
// creation hooks return empty pointers, so the factories fall back to their own kinds.
//
// Threads: stateless; the manager's thread.
#pragma once

#include "av-engine/NVAVObject.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "device-support/NVAVResult.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <memory>
#include <vector>

class NVAVSource;
class NVAVSink;
class NVAVFilter;

NVAVResult InitManagerPlatformSpecific();
void DeinitManagerPlatformSpecific();
void DestroyManagerPlatformSpecific();
void LogAdditionalSystemInfo();
// Objects the manager's device observer would watch; none on this platform.
std::vector<NVAVObjectPtr> RegisterDeviceObserverSubjectsPlatformSpecific();
// The CoreAudio input devices as sources, in the system's order.
std::vector<NVAVSourceDescriptor> GetAvailableSourcesPlatformSpecific();
std::shared_ptr<NVAVSource> CreateSourcePlatformSpecific(const NVAVSourceConfig& config);
// Empty for every type until the audio-renderer sink (type 5) is built.
std::shared_ptr<NVAVSink> CreateSinkPlatformSpecific(const NVAVSinkConfig& config);
// Empty for every type; type 5 (a platform filter) is a programming error here.
std::shared_ptr<NVAVFilter> CreateFilterPlatformSpecific(const NVAVFilterConfig& config);
