// One system process activity ("Tessaro Mixer", user-initiated and latency-critical) held while
// audio is mixed, so that the system neither throttles the program nor idles the computer.
// Threads: one thread at a time (the mixing engine's).
#pragma once

#include <memory>

class NSActivity;

class NVTSProcessActivity {
public:
    NVTSProcessActivity();
    virtual ~NVTSProcessActivity();
    NVTSProcessActivity(const NVTSProcessActivity&) = delete;
    NVTSProcessActivity& operator=(const NVTSProcessActivity&) = delete;

    // 0 always; nothing while an activity is held.
    int Begin();
    // Nothing while none is held.
    void End();

private:
    std::shared_ptr<NSActivity> mActivity;
};
