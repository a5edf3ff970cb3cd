#include "core-audio/PipeWireBufferFault.h"

#include <atomic>
#include <cstdint>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace CoreAudioInternal::PipeWireBufferFault {
namespace {

thread_local bool* tFaulted = nullptr;  // the innermost scope's mark on this thread
struct sigaction gPrevious {};
long gPageSize = 4096;

void onSignal(int signal, siginfo_t* info, void* context) {
    // Past the end of a mapped file (BUS_ADRERR), within a scope: an anonymous page there.
    if (tFaulted != nullptr && info != nullptr && info->si_code == BUS_ADRERR) {
        const uintptr_t page = reinterpret_cast<uintptr_t>(info->si_addr) & ~uintptr_t(gPageSize - 1);
        if (mmap(reinterpret_cast<void*>(page), size_t(gPageSize), PROT_READ | PROT_WRITE,
                 MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            *tFaulted = true;
            return;
        }
    }
    if (gPrevious.sa_flags & SA_SIGINFO) {
        gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
    } else {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
}

}  // namespace

void install() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &onSignal) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize > 0) gPageSize = pageSize;
    struct sigaction action {};
    action.sa_sigaction = &onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | (current.sa_flags & SA_RESTART);
    sigemptyset(&action.sa_mask);
    gPrevious = current;
    sigaction(SIGBUS, &action, nullptr);
}

// The writes of a scope stay within it, also where the compiler sees both sides.
Scope::Scope() : outer_(tFaulted) {
    tFaulted = &faulted_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

Scope::~Scope() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tFaulted = outer_;
}

}  // namespace CoreAudioInternal::PipeWireBufferFault
