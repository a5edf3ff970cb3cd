#pragma once
// Effects that crash or hang the program. Effects run in the process, so the guard cannot stop
// one from taking the program down; it makes sure the same effect does not do it again:
// - Before an effect's code is loaded or prepared (its instance made, initialised, made again
//   for another format) a mark naming it is written to the guard's folder and synced; it is
//   removed when the call returns. A run that dies inside leaves it behind.
// - Each render of an effect's code runs inside a slot: a sequence number (odd while inside)
//   and the rendering thread. A fatal signal on a thread inside an effect writes that effect's
//   mark from the signal handler (open, write, fsync: nothing else) before the previous
//   handler or the default action ends the process.
// - SIGXCPU (the real-time CPU limit of a thread that spins at real-time priority) marks every
//   effect inside a render, whichever thread it reaches.
// - A watcher thread (awake only while effects exist) reads the slots; an effect whose render
//   has not returned after a few periods (kHangPeriods, at least kHangFloor of the watcher's
//   own regular ticks, so a stopped or suspended process is not taken for a hang) is marked at
//   once and reported to the hang handler.
// The next run's setFolder turns the marks left behind into bypassed effects: the registry
// refuses to make them (AudioComponentInstanceNew fails) until the user enables them again.
// The data thread only stores atomics: it never waits, locks, allocates, logs or writes.

#include "audio-toolbox/AudioComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace AudioEffectGuard {

enum class Reason {
    Loading,    // the run died while the effect was being made or prepared ("loading")
    Rendering,  // the run died while the effect rendered ("rendering")
    Hang,       // a render did not return ("hang")
};
const char* reasonText(Reason reason);

struct BypassedEffect {
    std::string key;   // effectKey of its component
    std::string name;  // the component's "Maker: Name"
    Reason reason = Reason::Loading;
    bool told = false;  // the user was told already
};

// The folder of the marks (created with the owner's rights only), normally in the user's state
// folder; reads what earlier runs left there. Empty: no marks, nothing bypassed (the default).
// Call before effects are made; also installs the fatal-signal handler (once).
void setFolder(const std::string& folder);
std::string folder();

// "type/subtype/manufacturer", four characters each: what names an effect's marks.
std::string effectKey(const AudioComponentDescription& description);
bool isBypassed(const AudioComponentDescription& description);
std::vector<BypassedEffect> bypassedEffects();
// Remembers that the user was told of these effects (kept in the folder).
void setTold(const std::vector<std::string>& keys);
// The user wants these effects again: their marks go; the next instance is made as usual.
void enableAgain(const std::vector<std::string>& keys);

// Renders found hung that still have not returned: their threads are lost to the process, and
// whatever waits for those threads (stopping the audio) would wait for ever.
size_t hungRenders();

// Called on the watcher thread, after the effect was marked, once for each hung render.
using HangHandler = std::function<void(const BypassedEffect&)>;
void setHangHandler(HangHandler handler);

}  // namespace AudioEffectGuard

namespace AudioToolboxInternal {

struct EffectGuardSlot;

// Off the audio threads: a slot for a unit over an effect's code (null when all are taken:
// that unit runs unwatched, and says so in the log).
EffectGuardSlot* acquireEffectGuardSlot(const AudioComponentDescription& description, const std::string& name);
void releaseEffectGuardSlot(EffectGuardSlot* slot);

// Audio thread: around the calls into an effect's render code. Atomics only.
class EffectRenderScope {
public:
    EffectRenderScope(EffectGuardSlot* slot, UInt32 frames, Float64 sampleRate) noexcept;
    ~EffectRenderScope();
    EffectRenderScope(const EffectRenderScope&) = delete;
    EffectRenderScope& operator=(const EffectRenderScope&) = delete;

private:
    EffectGuardSlot* mSlot;
};

// Off the audio threads: the loading mark around a call that runs an effect's code to make or
// prepare it. Without a folder it does nothing. Marks are fixed-size records of the process's
// file "loading-<pid>" (made and synced once): a mark is an overwrite of one record and an
// fdatasync, a fraction of a millisecond where a new synced file costs tens under load.
class EffectLoadingMark {
public:
    EffectLoadingMark(const AudioComponentDescription& description, const std::string& name);
    ~EffectLoadingMark();
    EffectLoadingMark(const EffectLoadingMark&) = delete;
    EffectLoadingMark& operator=(const EffectLoadingMark&) = delete;

private:
    int mRecord = -1;
};

}  // namespace AudioToolboxInternal
