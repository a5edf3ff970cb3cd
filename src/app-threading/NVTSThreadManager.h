// Hands a job to the GUI thread or to any other QThread. A job always runs later, on a pass of
// the target thread's event loop, never inside the dispatching call; jobs dispatched from one
// thread to one target run in the order of their dispatch. A target without a running event
// loop never runs its jobs. An empty job is refused with a log line.
//
// Threads: every operation may be called from any thread; a job runs on its target thread only
// (dispatchToMainThreadIfAsync runs it on the caller's thread when that is the GUI thread). The
// job's captures must stay valid until it runs.
#pragma once

#include <functional>

class QThread;

class NVTSThreadManager {
public:
    // The thread of the application object.
    static void dispatchToMainThread(std::function<void()> job);
    static void dispatchToThread(QThread* thread, std::function<void()> job);
    // At once when called on the GUI thread, otherwise as dispatchToMainThread.
    static void dispatchToMainThreadIfAsync(std::function<void()> job);
    // Kept for its callers; checks nothing.
    static void assertMainThread() {}
};
