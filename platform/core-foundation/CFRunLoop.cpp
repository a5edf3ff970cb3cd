/*
 * Runs callbacks for signalled sources on the thread that owns a run loop. A source is added to a
 * loop under a mode; signalling marks it and wakes its loops, and CFRunLoopRunInMode finds the
 * mark, clears it and calls the source's perform function with the lock released. Loops and
 * sources point at each other, and the shared lock keeps both sides in step. The main loop can
 * also be served by an outside event loop, through a wake-up function registered with
 * CFSimulation::setMainRunLoopWakeup.
 */
#include "core-foundation/CFRunLoop.h"

#include "core-foundation/CFObject.h"
#include "core-foundation/Simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr CFTypeID kRunLoopTypeID = 43;
constexpr CFTypeID kRunLoopSourceTypeID = 46;

// One lock for all loops and sources: signalling is rare (device arrivals, power events), and a
// source of the main run loop alone is signalled without it while the main loop has a wake-up.
std::mutex& lock() {
    // Allocated and never deleted, so threads still running while the process exits do not meet a
    // destroyed mutex.
    static auto* m = new std::mutex();
    return *m;
}
}  // namespace

// Copies the context, so the caller's struct may go away after creation. The info pointer is
// retained for as long as the source lives, through the context's own callbacks where they are
// given.
struct CFRunLoopSourceImpl : cfimpl::Object {
    explicit CFRunLoopSourceImpl(const CFRunLoopSourceContext& c) : cfimpl::Object(kRunLoopSourceTypeID), context(c) {
        if (context.retain != nullptr && context.info != nullptr) context.retain(context.info);
    }
    ~CFRunLoopSourceImpl() override {
        if (context.release != nullptr && context.info != nullptr) context.release(context.info);
    }
    CFRunLoopSourceContext context;
    // Guarded by lock(). It stays set while the source is in no loop, so a signal sent before the
    // source is added is not lost.
    bool signalled = false;
    bool valid = true;
    // Each loop appears once, however many modes the source has there. The pointers hold no
    // reference; loops are immortal, so they stay valid.
    std::vector<CFRunLoopRef> loops;  // guarded by lock()
    // A valid source of the main run loop alone, written under lock(): while the program's event
    // loop serves that loop through its wake-up, a signal is the flag below and the wake-up, with
    // no lock, so that audio threads may signal.
    std::atomic<bool> mainOnly{false};
    std::atomic<bool> raised{false};
};

// Passes true for immortal, so retain and release do nothing to a loop.
struct CFRunLoopImpl : cfimpl::Object {
    CFRunLoopImpl() : cfimpl::Object(kRunLoopTypeID, true) {}
    struct Entry {
        CFRunLoopSourceImpl* source;
        bool common;
        CFStringRef mode;
    };
    // Each entry owns one reference to its source and one to its mode string.
    std::vector<Entry> entries;  // guarded by lock()
    std::condition_variable wake;
    bool stopped = false;
    bool woken = false;
};

namespace {

// An entry added under the common modes matches whatever mode the loop runs in; others match only
// their own mode.
bool modeMatches(const CFRunLoopImpl::Entry& e, CFRunLoopMode mode) {
    return e.common || CFEqual(e.mode, mode);
}

bool isCommon(CFRunLoopMode mode) { return CFEqual(mode, kCFRunLoopCommonModes); }

pid_t threadId() { return pid_t(syscall(SYS_gettid)); }

CFRunLoopRef mainLoop() {
    static auto* loop = new CFRunLoopImpl();
    return loop;
}

std::atomic<CFSimulation::MainRunLoopWakeup> gMainWakeup{nullptr};
std::atomic<void*> gMainWakeupContext{nullptr};

void wakeMain() {
    if (auto wakeup = gMainWakeup.load(std::memory_order_acquire)) wakeup(gMainWakeupContext.load(std::memory_order_acquire));
}

// Under lock(), after the source's loops changed.
void noteLoops(CFRunLoopSourceImpl* s) {
    // The flag permits signalling without the lock, so it must be recomputed whenever loops
    // changes. A source in the main loop and one other loop must take the locked path, or the
    // other loop would never be woken.
    s->mainOnly.store(s->valid && s->loops.size() == 1 && s->loops.front() == mainLoop(), std::memory_order_release);
}

// Taken by the loop that performs the source, under lock().
bool takeSignal(CFRunLoopSourceImpl* s) {
    // Both flags are looked at because a source can be raised without the lock and later join a
    // second loop. The exchange clears raised in one step, so a signal arriving just afterwards
    // sets it anew and is seen on the next pass.
    const bool raised = s->raised.exchange(false, std::memory_order_acq_rel);
    return s->signalled || raised;
}

// Call under lock(). woken is what the waiting loop tests, so a notification alone would only send
// it back to sleep.
void wakeAll(CFRunLoopSourceImpl* s) {
    for (CFRunLoopRef rl : s->loops) {
        rl->woken = true;
        rl->wake.notify_all();
        if (rl == mainLoop()) wakeMain();
    }
}

}  // namespace

extern "C" {

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFTypeID CFRunLoopGetTypeID(void) { return kRunLoopTypeID; }
CFTypeID CFRunLoopSourceGetTypeID(void) { return kRunLoopSourceTypeID; }

CFRunLoopRef CFRunLoopGetMain(void) { return mainLoop(); }

CFRunLoopRef CFRunLoopGetCurrent(void) {
    // On Linux the thread whose id equals the process id is the main thread. Other threads each
    // get a loop of their own on first use.
    if (threadId() == getpid()) return mainLoop();
    thread_local CFRunLoopRef loop = new CFRunLoopImpl();  // never freed: sources may still name it
    return loop;
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex, CFRunLoopSourceContext* context) {
    if (context == nullptr || context->version != 0) return nullptr;
    return new CFRunLoopSourceImpl(*context);
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
    if (cfimpl::cast<CFRunLoopSourceImpl>(source, kRunLoopSourceTypeID) == nullptr) return;
    if (source->mainOnly.load(std::memory_order_acquire)) {
        if (auto wakeup = gMainWakeup.load(std::memory_order_acquire)) {
            // Raised before the wake-up is called, so the main loop finds the mark when it reacts.
            // With no wake-up registered, control falls through to the locked path.
            source->raised.store(true, std::memory_order_release);
            wakeup(gMainWakeupContext.load(std::memory_order_acquire));
            return;
        }
    }
    std::lock_guard<std::mutex> guard(lock());
    if (!source->valid) return;
    source->signalled = true;
    wakeAll(source);
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
    if (cfimpl::cast<CFRunLoopSourceImpl>(source, kRunLoopSourceTypeID) == nullptr) return;
    std::vector<CFRunLoopSourceImpl*> released;
    {
        std::lock_guard<std::mutex> guard(lock());
        source->valid = false;
        source->mainOnly.store(false, std::memory_order_release);
        for (CFRunLoopRef rl : source->loops) {
            auto& v = rl->entries;
            for (auto it = v.begin(); it != v.end();) {
                if (it->source == source) {
                    // Each erased entry gives up the reference it held. The releases wait until
                    // the lock is gone, since the last one runs the context's release callback,
                    // which may call back into these functions and would block on this
                    // non-recursive mutex.
                    released.push_back(source);
                    it = v.erase(it);
                } else {
                    ++it;
                }
            }
        }
        source->loops.clear();
    }
    for (auto* s : released) CFRelease(s);
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) {
    if (cfimpl::cast<CFRunLoopSourceImpl>(source, kRunLoopSourceTypeID) == nullptr) return false;
    std::lock_guard<std::mutex> guard(lock());
    return source->valid;
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (rl == nullptr || cfimpl::cast<CFRunLoopSourceImpl>(source, kRunLoopSourceTypeID) == nullptr || mode == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock());
    if (!source->valid) return;
    const bool common = isCommon(mode);
    // Adding the same source twice under one mode changes nothing. The common modes and a named
    // mode count as separate entries, so each needs its own removal.
    for (const auto& e : rl->entries)
        if (e.source == source && e.common == common && (common || CFEqual(e.mode, mode))) return;
    CFRetain(source);
    CFRetain(mode);
    rl->entries.push_back({source, common, mode});
    if (std::find(source->loops.begin(), source->loops.end(), rl) == source->loops.end()) source->loops.push_back(rl);
    noteLoops(source);
    // A source signalled before it was added would otherwise wait until something else woke the
    // loop.
    if (source->signalled) wakeAll(source);
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (rl == nullptr || source == nullptr || mode == nullptr) return;
    CFRunLoopImpl::Entry removed{nullptr, false, nullptr};
    {
        std::lock_guard<std::mutex> guard(lock());
        const bool common = isCommon(mode);
        auto& v = rl->entries;
        // Removal needs the mode the source was added with: an entry under the common modes is not
        // removed by naming the default mode.
        auto it = std::find_if(v.begin(), v.end(), [&](const CFRunLoopImpl::Entry& e) {
            return e.source == source && e.common == common && (common || CFEqual(e.mode, mode));
        });
        if (it == v.end()) return;
        removed = *it;
        v.erase(it);
        const bool stillThere =
            std::any_of(v.begin(), v.end(), [&](const CFRunLoopImpl::Entry& e) { return e.source == source; });
        // The loop is dropped from the source only when its last entry there is gone, as signals
        // through remaining modes still have to wake it.
        if (!stillThere) source->loops.erase(std::remove(source->loops.begin(), source->loops.end(), rl), source->loops.end());
        noteLoops(source);
    }
    // Released after the lock is dropped, because destroying the source runs a callback of its
    // owner.
    CFRelease(removed.source);
    CFRelease(removed.mode);
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (rl == nullptr || source == nullptr || mode == nullptr) return false;
    std::lock_guard<std::mutex> guard(lock());
    for (const auto& e : rl->entries)
        if (e.source == source && modeMatches(e, mode)) return true;
    return false;
}

// Runs the calling thread's own loop. Each pass performs at most one source, then scans again from
// the start. Ready sources come before the stop and deadline checks, so with seconds at 0 or below
// those already signalled are still performed.
SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled) {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    std::unique_lock<std::mutex> guard(lock());
    rl->stopped = false;
    bool handledAny = false;
    for (;;) {
        bool any = false;
        CFRunLoopSourceImpl* ready = nullptr;
        for (const auto& e : rl->entries) {
            if (!modeMatches(e, mode)) continue;
            any = true;
            if (takeSignal(e.source) && e.source->valid) {
                ready = e.source;
                break;
            }
        }
        // With no source under this mode nothing could be performed, so the call returns at once
        // and does not wait for the deadline.
        if (!any) return kCFRunLoopRunFinished;
        if (ready != nullptr) {
            // Cleared before the callback, so a signal sent while it runs leads to another call.
            ready->signalled = false;
            // The callback may remove or invalidate its own source, which drops the loop's
            // reference; this one keeps the object alive until perform returns.
            CFRetain(ready);
            // The callback may add, remove or signal sources, which takes the same lock. The
            // entries may therefore have changed afterwards, and the scan starts over.
            guard.unlock();
            if (ready->context.perform != nullptr) ready->context.perform(ready->context.info);
            CFRelease(ready);
            guard.lock();
            handledAny = true;
            if (returnAfterSourceHandled) return kCFRunLoopRunHandledSource;
            continue;
        }
        if (rl->stopped) {
            rl->stopped = false;
            return kCFRunLoopRunStopped;
        }
        if (std::chrono::steady_clock::now() >= deadline) return handledAny && returnAfterSourceHandled ? kCFRunLoopRunHandledSource : kCFRunLoopRunTimedOut;
        // The lock has been held since the scan, so no locked signal can slip in between the scan
        // and this reset; wait_until releases the lock only once it is waiting.
        rl->woken = false;
        rl->wake.wait_until(guard, deadline, [&] { return rl->woken || rl->stopped; });
    }
}

void CFRunLoopStop(CFRunLoopRef rl) {
    if (rl == nullptr) return;
    std::lock_guard<std::mutex> guard(lock());
    rl->stopped = true;
    rl->wake.notify_all();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (rl == nullptr) return;
    std::lock_guard<std::mutex> guard(lock());
    rl->woken = true;
    rl->wake.notify_all();
    if (rl == mainLoop()) wakeMain();
}

}  // extern "C"

void CFSimulation::setMainRunLoopWakeup(MainRunLoopWakeup wakeup, void* context) {
    // No locked wake-up is under way once this returns; a signal without the lock may still call
    // the previous wake-up, which therefore stays callable for the rest of the process.
    std::lock_guard<std::mutex> guard(lock());
    // The context is stored first: a thread that loads the new function also sees the context that
    // belongs to it.
    gMainWakeupContext.store(context, std::memory_order_release);
    gMainWakeup.store(wakeup, std::memory_order_release);
}
