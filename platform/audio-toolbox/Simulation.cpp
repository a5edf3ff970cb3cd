/*
 * Forwards the controls that tests and the demo set-up use to the process-wide objects that do the
 * work: the component registry, the parameter notice queue and the hosted plug-in scans. It keeps
 * no state of its own, so a setting made here lasts until another call changes it.
 */
#include "audio-toolbox/Simulation.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/ParameterNotices.h"

#include <chrono>
#include <thread>

namespace AudioToolboxSimulation {

void clearEffectsStarting();  // HostedEffectUnit.cpp

void reset() {
    AudioToolboxInternal::ComponentRegistry::get().reset();
    resetEffectHostTiming();
    clearEffectsStarting();
}

void registerComponent(const AudioComponentDescription& description, const std::string& name, UInt32 version,
                       const AudioComponentPlugInInterface* table) {
    AudioToolboxInternal::ComponentRegistry::get().registerInProcess(description, name, version, table);
}

void registerEffect(const AudioComponentDescription& description, const std::string& name, const EffectSpec& spec) {
    AudioToolboxInternal::ComponentRegistry::get().registerEffect(description, name, spec);
}

void setComponentHidden(const AudioComponentDescription& description, bool hidden) {
    AudioToolboxInternal::ComponentRegistry::get().setHidden(description, hidden);
}

void holdParameterNotices(bool hold) { AudioToolboxInternal::ParameterNotices::holdNoticeThread(hold); }

uint64_t droppedParameterNotices() { return AudioToolboxInternal::ParameterNotices::droppedCount(); }

// Polls once a millisecond. The queue is tested before the clock, so a timeout of 0 still returns
// true when the queue is already drained. While holdParameterNotices(true) is in force the entries
// stay queued, so release the hold first.
bool waitForParameterNotices(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!AudioToolboxInternal::ParameterNotices::queueDrained()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void addComponentFolder(const std::string& folder) { AudioToolboxInternal::ComponentRegistry::get().addFolder(folder); }

// The flag is inverted on the way: background means that walks do not wait for a scan.
void scanInstalledPlugInsInBackground(bool background) { AudioToolboxInternal::setHostedScansWait(!background); }

void forgetInstalledPlugInScans(bool keepStored) { AudioToolboxInternal::forgetHostedScans(keepStored); }

void setInstalledPlugInScanLimits(int bundleSeconds, int deadlineSeconds, int firstWaitSeconds) {
    AudioToolboxInternal::setHostedScanLimits(bundleSeconds, deadlineSeconds, firstWaitSeconds);
}

// Sets all three limits, so bundle and deadline limits chosen earlier are replaced: after limits
// of 5, 10 and 1, a call with 0 leaves 30, 60 and 0.
void setInstalledPlugInFirstScanWait(int seconds) {
    AudioToolboxInternal::setHostedScanLimits(AudioToolboxInternal::kBundleScanSeconds,
                                              AudioToolboxInternal::kScanDeadlineSeconds, seconds);
}

}  // namespace AudioToolboxSimulation
