#pragma once
// Control of the audio-toolbox stand-in for tests and the program's demo set-up: in-process
// components and extra component folders. Product code never includes this header.
//
// Threads: call from one controlling thread, with no registry walk under way.

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/AudioComponentPlugIn.h"
#include "audio-toolbox/EffectGuard.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace AudioToolboxSimulation {

// Forgets the in-process components and the extra folders (instances already made live on).
void reset();

// An in-process component, listed after the built-in units and earlier in-process components.
// A null table makes an effect that passes its input through, with no parameters and no state.
void registerComponent(const AudioComponentDescription& description, const std::string& name, UInt32 version = 1,
                       const AudioComponentPlugInInterface* table = nullptr);

// An in-process effect for tests of unit hosts: its output channels take its input channels
// (a mono input feeds them all, missing ones are silent), delayed by its latency; a reset clears
// the delay.
struct EffectSpec {
    // The supported channel configurations (input, output); empty: the unit has no such property.
    std::vector<std::pair<SInt16, SInt16>> channelConfigurations;
    Float64 latencySeconds = 0;    // reported, and applied as a delay
    UInt32 maxFramesPerSlice = 0;  // 0: the default
};
void registerEffect(const AudioComponentDescription& description, const std::string& name, const EffectSpec& spec);
// What the effect hosts' supervisor does when a host dies or hangs: the effect is marked for the
// reason, bypassed from now on and the hang handler told (EffectGuard.h).
void reportEffectFault(const AudioComponentDescription& description, const std::string& name,
                       AudioEffectGuard::Reason reason);

// Effect hosts (EffectHosts.h): the least deadline of a hand-off (0.3 ms; a busy test machine
// wakes a process later than that), the least time a render may stay inside (500 ms) and the
// limit of a request (5 s). resetEffectHostTiming() restores them.
void setEffectHostTiming(std::chrono::microseconds deadlineLeast, std::chrono::milliseconds renderLimitLeast,
                         std::chrono::milliseconds requestLimit);
void resetEffectHostTiming();
// The unit's host process (-1: the unit is made in process), whether its host is ready and
// how many cycles it missed.
int effectHostProcess(AudioComponentInstance unit);
bool effectHostReady(AudioComponentInstance unit);
uint64_t effectHostMissedCycles(AudioComponentInstance unit);
// Makes an effect read as starting in its host (AudioEffectHosts::isStarting) or not, and tells
// the hosts' change handler as a host would; reset() clears it.
void setEffectStarting(const AudioComponentDescription& description, bool starting);

// Hides a component from the walks (built-in units included) or shows it again; reset() shows
// every built-in unit again.
void setComponentHidden(const AudioComponentDescription& description, bool hidden);

// While held, changes that units make themselves stay in the notice queue (1024 entries); the
// ones that do not fit are dropped and counted.
void holdParameterNotices(bool hold);
// Parameter changes that units made themselves and that were dropped because the notice queue
// was full.
uint64_t droppedParameterNotices();
// Waits (real time, at most timeoutMs) until every such change queued so far has reached the
// listeners' pending notices; true when it has.
bool waitForParameterNotices(int timeoutMs = 5000);

// A folder of plug-in bundles, scanned before the user's and the program's folders.
void addComponentFolder(const std::string& folder);

// The desktop's installed LV2 and VST3 effects. By default a walk of the registry waits for the
// scan it starts (at most the scan's deadline), so tests see a changed folder at once. In the
// background, as the program runs them, a walk answers from the stored or last finished scan
// (only the first start, with nothing stored, waits a few seconds).
void scanInstalledPlugInsInBackground(bool background);
// Forgets what was found in this process (after a running scan ended), and what was stored
// unless keepStored: the next walk starts as the program's next start would.
void forgetInstalledPlugInScans(bool keepStored = false);
// The scan's limits in seconds: one bundle's (30; beyond it the bundle is recorded as failed),
// the whole scan's (60) and the first start's wait (3).
void setInstalledPlugInScanLimits(int bundleSeconds, int deadlineSeconds, int firstWaitSeconds);
// The default limits with another first start's wait (0: it answers at once with what is done).
void setInstalledPlugInFirstScanWait(int seconds);

}  // namespace AudioToolboxSimulation
