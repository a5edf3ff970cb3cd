// A change that a remote client (the control surface) asked for, running on the GUI thread.
// While one is current the volume policy never waits for the user: it answers from what the user
// stored ("Don't ask me again") or refuses, and where a visible window can show its question it
// asks there without waiting and, once the user accepts, repeats the change through the retry,
// which then runs as accepted. A change without a retry is only answered, never asked about.
// Threads: GUI thread; scopes nest, the innermost is current.
#pragma once

#include <functional>

class NVTSRemoteChange {
public:
    explicit NVTSRemoteChange(std::function<void()> retry = {});
    ~NVTSRemoteChange();
    NVTSRemoteChange(const NVTSRemoteChange&) = delete;
    NVTSRemoteChange& operator=(const NVTSRemoteChange&) = delete;

    // The innermost change under way; none outside one.
    static const NVTSRemoteChange* Current();
    // Runs retry as a change the user has accepted: every question in it answers yes.
    static void RunAccepted(const std::function<void()>& retry);

    bool IsAccepted() const { return mAccepted; }
    const std::function<void()>& Retry() const { return mRetry; }

private:
    NVTSRemoteChange(std::function<void()> retry, bool accepted);

    std::function<void()> mRetry;
    bool mAccepted = false;
    NVTSRemoteChange* mOuter = nullptr;
};
