// One system process activity that keeps the system from throttling the program, ending it
// automatically or letting the computer idle-sleep while audio is mixed. Begin while one is
// held and End while none is held do nothing; destruction ends a held activity.
//
// Threads: its owner (the mixing engine) begins and ends it from one thread at a time.
#pragma once

#include <memory>

class NSActivity;

class NVTSProcessActivity {
public:
    NVTSProcessActivity();
    virtual ~NVTSProcessActivity();
    NVTSProcessActivity(const NVTSProcessActivity&) = delete;
    NVTSProcessActivity& operator=(const NVTSProcessActivity&) = delete;

    // 0 in every case.
    int Begin();
    void End();
    bool IsActive() const;

private:
    std::unique_ptr<std::shared_ptr<NSActivity>> token;
};
