#pragma once
// Runs capture sessions: while running, each session's io block is called once per block of
// the captured application's sound, on the kit's own IO thread, with the block's host time
// (the host clock, see platform/dispatch) and the block. While a session runs, the audio
// hardware lists an input device "ARKDeviceAggregate:<bundle identifier>".
// The IO thread allocates nothing. stop is a barrier: once it returns, no io block of the
// runner is called again (called from an io block, it only ends the runner after that block).
// Threads: construction, addSession, start, stop and destruction on one controlling thread.

#include "capture-kit/ARKBuffer.h"
#include "capture-kit/ARKProcessSession.h"

#include <cstdint>
#include <functional>
#include <memory>

using ARKIOBlock = std::function<void(uint64_t hostTime, const ARKBuffer& buffer)>;

class ARKSessionRunner {
public:
    ARKSessionRunner();
    ~ARKSessionRunner();  // stops
    ARKSessionRunner(const ARKSessionRunner&) = delete;
    ARKSessionRunner& operator=(const ARKSessionRunner&) = delete;

    // False for a null session or block, or once the runner has started.
    bool addSession(std::shared_ptr<ARKProcessSession> session, ARKIOBlock ioblock);
    // False when already running, without sessions, or from the runner's own io block.
    bool start();
    void stop();
    bool isRunning() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
