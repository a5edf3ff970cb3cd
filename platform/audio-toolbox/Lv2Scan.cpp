// lv2-scan BUNDLE [PARENT-PID]: describes one LV2 bundle's plug-ins on standard output for the
// registry (Lv2Host.h), in a process of its own so that no description can take the program
// down or hold it. It loads no plug-in code (dynamic manifests are off), ends when the program
// that started it (PARENT-PID) ends, and keeps its memory bounded. Exit codes as runScanner
// reads them (HostedPlugIns.h).

#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/ScannerSupervisor.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A sanitizer reserves far more address space than the limit below allows.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define kClangSanitizer 1
#endif
#endif
#ifndef kClangSanitizer
#define kClangSanitizer 0
#endif

int main(int argc, char** argv) {
    using namespace AudioToolboxInternal;
    char* end = nullptr;
    const long parent = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if ((argc != 2 && argc != 3) || argv[1][0] != '/' || (argc == 3 && (end == argv[2] || *end != 0 || parent <= 0))) {
        std::fprintf(stderr, "usage: lv2-scan /path/to/bundle [parent-pid]\n");
        return kScannerExitUsage;
    }
    // Nothing the bundle's code starts outlives the program, however the program ends.
    if (!superviseScan(parent, kScannerExitNoParent)) return kScannerExitNoParent;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !kClangSanitizer
    const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};  // a description larger than this is refused
    setrlimit(RLIMIT_AS, &memory);
#endif
    const std::string listing = lv2DescribeBundle(argv[1]);
    // Output that cannot be written is no fault of the bundle's.
    return std::fwrite(listing.data(), 1, listing.size(), stdout) == listing.size() && std::fflush(stdout) == 0
               ? 0
               : kScannerExitNoParent;
}
