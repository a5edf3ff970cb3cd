// A change that a remote client (the control surface) asked for, running on the GUI thread.
// While one is current the volume policy never waits for the user: it answers from what the user
// stored ("Don't ask me again") or refuses, and where a visible window can show its question it
// asks there without waiting and, once the user accepts, repeats the change through the retry,
// which then runs as accepted. A change without a retry is only answered, never asked about.
// A change made of parts that the policy judges one by one (the mixes of a linked volume change)
// names the part under way (Part): accepting then makes only the refused part, followed by the
// change's afterPart (its save), and never the parts that went ahead at once again.
// Threads: GUI thread; scopes nest, the innermost is current.
#pragma once

#include <functional>
#include <memory>

class NVTSRemoteChange {
public:
    // retry repeats the whole change; afterPart follows a part repeated on its own.
    explicit NVTSRemoteChange(std::function<void()> retry = {}, std::function<void()> afterPart = {});
    ~NVTSRemoteChange();
    NVTSRemoteChange(const NVTSRemoteChange&) = delete;
    NVTSRemoteChange& operator=(const NVTSRemoteChange&) = delete;

    // One part of the current change, while it lives: a question about it repeats only part,
    // then the change's afterPart. Nothing outside a change that can be repeated, or inside an
    // accepted one.
    class Part {
    public:
        explicit Part(std::function<void()> part);
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

    private:
        std::unique_ptr<NVTSRemoteChange> mScope;
    };

    // The innermost change under way; none outside one.
    static const NVTSRemoteChange* Current();
    // Runs retry as a change the user has accepted: every question in it answers yes.
    static void RunAccepted(const std::function<void()>& retry);

    bool IsAccepted() const { return mAccepted; }
    const std::function<void()>& Retry() const { return mRetry; }

private:
    NVTSRemoteChange(std::function<void()> retry, std::function<void()> afterPart, bool accepted);

    std::function<void()> mRetry;
    std::function<void()> mAfterPart;
    bool mAccepted = false;
    NVTSRemoteChange* mOuter = nullptr;
};
