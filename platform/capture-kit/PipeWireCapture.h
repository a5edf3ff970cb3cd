#pragma once
// The capture kit's second backend: the system's real programs through a PipeWire daemon.
// Every process with an audio playback stream is a running application of the workspace
// (appkit/SystemApplications.h), named by the stream's application.name and identified by
// "<application.process.binary>:<application.name>"; a session on that identifier captures all
// playback streams of the processes that carry it, mixed to stereo 32-bit float at the graph's
// rate, through a capture stream of its own that is linked to the programs' output ports.
// A muting session keeps those streams away from the system's sinks; a guard process
// (tessaro-capture-guard) links them back to where they played when the session ends or this
// process dies, so nothing stays muted.
//
// Threads: the functions from any control thread; the io block runs on PipeWire's real-time
// data thread and must not block, allocate or log.

#include "capture-kit/ARKSessionRunner.h"

#include <functional>
#include <memory>
#include <string>

namespace capturekit {

// The identifier the kit gives a program: the binary's name and the application name.
std::string pipeWireIdentifier(const std::string& binary, const std::string& applicationName);

bool usePipeWire(std::string* error);
bool pipeWireInUse();
// Waits until the daemon has answered everything asked so far (and the workspace has heard it).
bool syncPipeWire(int timeoutMs);
// Work for the kit's event thread, after what it has been given (false without a daemon).
bool postPipeWireEvent(std::function<void()> work);

class PwCapture {
public:
    // A barrier: once it returns, the io block is not called again. Never from the io block.
    virtual ~PwCapture() = default;
    // From the io block: no io block of this capture after the current one.
    virtual void requestStop() = 0;
};

// Null when the daemon is not used or refuses the stream. The io block gets the real-time
// thread's runner marker set by the caller.
std::unique_ptr<PwCapture> openPipeWireCapture(const std::string& identifier, bool mute, ARKIOBlock block);
// Destroys the capture off the data thread (for a runner destroyed from its own io block).
void disposeLater(std::unique_ptr<PwCapture> capture);

}  // namespace capturekit
