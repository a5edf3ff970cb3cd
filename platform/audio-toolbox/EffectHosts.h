#pragma once
// Effects whose code is not the program's (installed LV2 and VST3 plug-ins, bundles of the
// registry's plug-in interface) run in effect hosts: processes of the program
// tessaro-effect-host beside the scanners, one for each chain (groupChain) with at least one of
// its effects active, rendering the chain's active effects in series. The registry makes such an
// effect as a unit whose render hands the cycle to its host and whose parameters, state and
// texts are requests to it; the program never loads the plug-in's library.
// - Make, activation and state restore are asynchronous: the unit is there at once and plays
//   its input through until its host is ready (ready()).
// - A cycle is handed over through shared memory once for each run of the chain's effects (none
//   of ours between them); every hand-off of a data thread's cycle is waited for until half the
//   cycle from its start (at least 0.3 ms where the cycle allows it), and runs of other chains are
//   handed over before the first is waited for, so their hosts render side by side. A run that
//   misses it plays its input for that cycle, faded in and out; misses are logged once a second.
// - A host that dies, stays inside a render longer than max(4 cycles, 500 ms) (at most 1 s),
//   inside a make, activation, restore or state longer than 30 s or inside another request
//   longer than 5 s, or hands back output that is not finite or past +40 dBFS twice in a row,
//   has the effect it was inside marked (EffectGuard.h: "loading" for make, activation, state and
//   texts, "rendering" for render, "hang" for a call past its limit), bypassed in every
//   instance, its process group killed and its chain's other effects made again in a new host
//   with their last state; the hang handler is told at once.
// - Hosts end with the program (a parent-death signal, a process group and a check of the
//   parent they are given), and a host ends whatever its plug-in started.
// Threads: any but an audio thread, except where said.

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/AudioUnit.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace AudioEffectHosts {

// The program runs foreign effects in hosts (off by default: a process that makes units for
// itself, the host program or a unit test of the unit classes, makes them in process).
void setEnabled(bool enabled);
bool enabled();

// The units of one chain in the order they render (the units of ours among them): its effects
// that run in hosts run in one host from now on. Ungrouped, each effect is a chain of its own.
void groupChain(const std::vector<AudioUnit>& units);

// Asks every host for its effect's state and waits for the answers at most limit, in parallel;
// a host that does not answer keeps the last state it reported. Returns how many answered.
size_t collectStates(std::chrono::milliseconds limit);
// Ends every host (a request, then SIGKILL of its process group a moment later); waits for no
// plug-in code. Their units play their input through from then on.
void endAll();
// Hosts running now.
size_t hostCount();
// Bumped whenever the state a hosted effect's unit reports changed other than by a state set
// (the plug-in changed it, or values set through the unit); 0 for a unit not run in a host. A
// reader that keeps the state elsewhere compares it.
uint32_t stateSerial(AudioUnit unit);

// True while an instance of the effect waits for its host: started, and the effect not made
// yet or not yet in the format its unit was initialised with (it plays its input through).
bool isStarting(const AudioComponentDescription& description);
// Called on the hosts' supervisor thread when an instance's host becomes ready, cannot prepare
// its effect (AUGraphEffectIsSkipped then names it) or faults; it must not block. The unit's
// event listeners hear kAudioUnitProperty_ParameterList when its host reported the parameters.
void setChangeHandler(std::function<void()> handler);

}  // namespace AudioEffectHosts
