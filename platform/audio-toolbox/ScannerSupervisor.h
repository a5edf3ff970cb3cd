// The first step of a scanner process (lv2-scan, vst3-scan), before any bundle's code is loaded:
// the process forks, the child scans, and this process, which never runs a bundle's code, waits
// for it and ends as it ended (its exit status, or its signal). Should the program that started
// it end first, even unannounced (a crash, SIGKILL), this process ends its whole process group:
// nothing a bundle's code started (a module that forks as it loads) outlives the program. The
// registry starts each scanner in a group of its own (HostedPlugIns.cpp).
// Threads: called by main before any other thread exists.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AudioToolboxInternal {

inline void endScanGroup(int) { kill(0, SIGKILL); }  // async-signal-safe; the group is this process's

// Returns in the child, which then scans, or false where the scan must not run: its program is
// gone already (parent is the program's process id, 0 when none was given). The exit code for that
// case is noParentExit.
inline bool superviseScan(long parent, int noParentExit) {
    // The program's end is told to this process: it then ends the group.
    struct sigaction action = {};
    action.sa_handler = endScanGroup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The program ended before the line above: this process has another parent now (init, or a
    // subreaper), and nobody reads what it would find.
    if (parent > 0 && getppid() != pid_t(parent)) return false;
    const pid_t supervisor = getpid();
    const pid_t scan = fork();
    if (scan < 0) return true;  // scanned without a supervisor
    if (scan == 0) {
        action.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &action, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // the supervisor gone: the scan goes too
        if (getppid() != supervisor) _exit(noParentExit);
        return true;
    }
    // Only the scan writes the listing: the program sees its output end with the scan.
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    int status = 0;
    while (waitpid(scan, &status, 0) < 0)
        if (errno != EINTR) _exit(noParentExit);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // The same signal, so that the program tells a crash from an end it asked for.
    const int signal = WTERMSIG(status);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace AudioToolboxInternal
