// The platform hooks the engine manager and the unit factories call at fixed points: manager
// set-up and tear-down, extra system information, the platform's sources, and platform
// sources, sinks and filters by configuration. The platform's one unit is the audio renderer
// sink (type 5); the other creation hooks return empty pointers, so the factories fall back to
// their own kinds.
//
// Threads: stateless; the manager's thread.
#pragma once

#include "av-engine/NVAVObject.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "device-support/NVAVResult.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <functional>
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
// The registered source maker's unit, else empty.
std::shared_ptr<NVAVSource> CreateSourcePlatformSpecific(const NVAVSourceConfig& config);
// The audio renderer for type 5; other types go to the registered maker, else empty.
std::shared_ptr<NVAVSink> CreateSinkPlatformSpecific(const NVAVSinkConfig& config);
// A maker of the sink kinds this platform lacks (video renderers, the alternative audio
// renderer); hosts and tests may register one. An empty function removes it.
using NVAVPlatformSinkMaker = std::function<std::shared_ptr<NVAVSink>(const NVAVSinkConfig&)>;
void SetPlatformSinkMaker(NVAVPlatformSinkMaker maker);
// The registered filter maker's unit, else empty; type 5 (a platform filter) without one is a
// programming error here.
std::shared_ptr<NVAVFilter> CreateFilterPlatformSpecific(const NVAVFilterConfig& config);
// Makers of units this platform does not have (sources such as generators, further filters);
// hosts and tests may register one of each. An empty function removes it.
using NVAVPlatformSourceMaker = std::function<std::shared_ptr<NVAVSource>(const NVAVSourceConfig&)>;
using NVAVPlatformFilterMaker = std::function<std::shared_ptr<NVAVFilter>(const NVAVFilterConfig&)>;
void SetPlatformSourceMaker(NVAVPlatformSourceMaker maker);
void SetPlatformFilterMaker(NVAVPlatformFilterMaker maker);
