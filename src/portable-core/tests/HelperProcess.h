// Helper processes (test servers, peers) that a test starts end with the test, however the test
// ends: after a failed assertion, a sanitizer's stop or a time limit's kill no helper is left
// behind holding ctest's output pipes. Called in the child between fork and exec, for example
//   process.setChildProcessModifier([test = getpid()] { HelperProcess::EndWithTest(test); });
// The kernel kills the child when the thread that started it ends, so start helpers on a thread
// that lives as long as they should (the test's main thread).
#pragma once

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace HelperProcess {

inline void EndWithTest(pid_t test)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test)
        ::_exit(127);  // the test ended before the request took effect
}

}  // namespace HelperProcess
