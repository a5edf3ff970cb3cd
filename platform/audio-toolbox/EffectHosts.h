#pragma once
// Effects whose code is not the program's (installed LV2 and VST3 plug-ins, bundles of the
// registry's plug-in interface) run in effect hosts: one process of the program
// tessaro-effect-host per effect instance, beside the scanners. The registry makes such an
// effect as a unit whose render hands the cycle to its host and whose parameters, state and
// texts are requests to it; the program never loads the plug-in's library.
// - Make, activation and state restore are asynchronous: the unit is there at once and plays
//   its input through until its host is ready (ready()).
// - A cycle is handed over through shared memory and waited for no longer than a deadline
//   (40% of the cycle, at least 0.3 ms where the cycle allows it): a host that misses it has its
//   input played through for that cycle, counted and logged later, off the audio thread.
// - A host that dies, stays inside a render longer than max(4 cycles, 500 ms) (at most 1 s) or
//   inside a request longer than 5 s has its effect marked (EffectGuard.h: "loading" for make,
//   activation, state and texts, "rendering" for render, "hang" for a call past its limit),
//   bypassed in every instance and its process group killed; the hang handler is told at once.
// - Hosts end with the program (a parent-death signal, a process group and a check of the
//   parent they are given), and a host ends whatever its plug-in started.
// Threads: any but an audio thread, except where said.

#include "audio-toolbox/AudioComponent.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace AudioEffectHosts {

// The program runs foreign effects in hosts (off by default: a process that makes units for
// itself, the host program or a unit test of the unit classes, makes them in process).
void setEnabled(bool enabled);
bool enabled();

// Asks every host for its effect's state and waits for the answers at most limit, in parallel;
// a host that does not answer keeps the last state it reported. Returns how many answered.
size_t collectStates(std::chrono::milliseconds limit);
// Ends every host (a request, then SIGKILL of its process group a moment later); waits for no
// plug-in code. Their units play their input through from then on.
void endAll();
// Hosts running now.
size_t hostCount();

// True while an instance of the effect waits for its host: started, and the effect not made
// yet or not yet in the format its unit was initialised with (it plays its input through).
bool isStarting(const AudioComponentDescription& description);
// Called on the hosts' supervisor thread when an instance's host becomes ready, cannot prepare
// its effect (AUGraphEffectIsSkipped then names it) or faults; it must not block. The unit's
// event listeners hear kAudioUnitProperty_ParameterList when its host reported the parameters.
void setChangeHandler(std::function<void()> handler);

}  // namespace AudioEffectHosts
