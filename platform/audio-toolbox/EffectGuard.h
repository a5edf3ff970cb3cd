#pragma once
// Effects that crash or hang the program. Effects run in the process, so the guard cannot stop
// one from taking the program down; it makes sure the same effect does not do it again:
// - Before an effect's code is loaded or prepared (its instance made, initialised, made again
//   for another format) a mark naming it is written to the guard's folder and synced; it is
//   removed when the call returns. A run that dies inside leaves it behind. A run's marks carry
//   its process id and a random key, and its loading marks are locked while it lives: a start
//   tells a live run's marks from a dead one's by the lock, not by an id that may be reused.
// - Each render of an effect's code runs inside a slot: a sequence number (odd while inside),
//   the rendering thread and when it went in. A fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
//   SIGABRT, SIGTRAP, SIGSYS) that is the thread's own fault writes a mark for the effect that
//   thread is inside from the signal handler (open, write, fsync: nothing else) before the
//   previous handler or the default action ends the process; one sent to the whole process
//   marks nothing. The handler runs on an alternate stack on every thread that renders effects
//   (made off the audio threads, installed by the thread's first render), so a render that
//   overflows its stack is marked too.
// - SIGXCPU (the real-time CPU limit) goes to the process, normally to the thread that ran past
//   it: it marks, as a hang, only an effect that the receiving thread has been inside for
//   several periods. A healthy render elsewhere, or one that just began, is not its cause.
// - A watcher thread (awake only while effects exist) reads the slots; an effect whose render
//   is still inside after a few seconds (kHangPeriods periods at least, counted in the watcher's
//   own regular ticks, so a stopped or suspended process is not taken for a hang) is marked at
//   once and reported to the hang handler. A render that returns late (after 500 ms or a few
//   periods) is only logged, from the watcher.
// - A slot goes to another unit only when no render is inside it: a render that outlives its
//   unit is still watched, and counted by hungRenders while it stays.
// The next run's setFolder turns the marks left behind into bypassed effects: the registry
// refuses to make them (AudioComponentInstanceNew fails) until the user enables them again.
// The data thread only stores atomics and, once per thread, installs its signal stack: it never
// waits, locks, allocates, logs or writes.

#include "audio-toolbox/AudioComponent.h"

#include <chrono>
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

// Renders found hung that still have not returned (also of units disposed since): their threads
// are lost to the process, and whatever waits for those threads (stopping the audio) would wait
// for ever.
size_t hungRenders();
// Renders inside an effect for longer than this now (found hung or not yet), of units disposed
// since too: what a quit that stops the audio would wait for. Atomics only.
size_t rendersInsideLongerThan(std::chrono::milliseconds time);
// Marks as hung, now, the effects of renders inside for longer than this that the watcher has
// not marked yet (a quit that leaves without them: the next start bypasses them). The hang
// handler is not called. Returns how many were marked.
size_t markStuckRenders(std::chrono::milliseconds time);

// Called on the watcher thread, after the effect was marked, once for each hung render.
using HangHandler = std::function<void(const BypassedEffect&)>;
void setHangHandler(HangHandler handler);

}  // namespace AudioEffectGuard

namespace AudioToolboxInternal {

struct EffectGuardSlot;

// Off the audio threads: the effect is marked (kept in the folder's list at once, so this run
// refuses to make it too) and the hang handler told, outside the guard's lock.
void recordEffectFault(const AudioComponentDescription& description, const std::string& name,
                       AudioEffectGuard::Reason reason);

// Off the audio threads: a slot for a unit over an effect's code (null when all are taken:
// that unit runs unwatched, and says so in the log).
EffectGuardSlot* acquireEffectGuardSlot(const AudioComponentDescription& description, const std::string& name);
void releaseEffectGuardSlot(EffectGuardSlot* slot);
// The watcher's timing as the program has it (the simulation's reset).
void resetEffectGuardTiming();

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
// prepare it. Without a folder it does nothing. Marks are fixed-size records of the run's file
// "loading-<pid>-<key>" (made, locked and synced once): a mark is an overwrite of one record and
// an fdatasync, a fraction of a millisecond where a new synced file costs tens under load.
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
