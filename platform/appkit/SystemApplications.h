#pragma once
// Processes of the real system that another stand-in learns of (the capture kit's PipeWire
// backend: programs that play sound). The workspace lists them as running applications, knows
// their bundle path and icon as installed ones, and announces their launch and termination on
// the main queue, as it does for simulated ones. Internal to the stand-ins. Any thread.

#include "appkit/NSRunningApplication.h"

#include <string>

namespace appkit {

struct SystemApplication {
    NSRunningApplication::Description description;  // the real process identifier
    std::string iconFile;  // empty: the generic icon
};

// A second launch of a process identifier that runs already is ignored.
void systemApplicationLaunched(const SystemApplication& application);
// False when no such process was announced.
bool systemApplicationTerminated(pid_t pid);

}  // namespace appkit
