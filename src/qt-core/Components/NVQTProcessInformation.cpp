/*
 * Answers questions about other processes from two sources: /proc for further copies of this very
 * program, and the workspace's application and window lists for everything else. IsProcessRunning
 * picks the source by comparing the identifier with the program's own, then fills the optional
 * outputs through one helper that skips null pointers and empty values. The full-screen check
 * joins the window list with the owner of each window. No state is kept, so an answer describes
 * only the moment of the call.
 */
#include "qt-core/Components/NVQTProcessInformation.h"

#include "appkit/CGWindowList.h"
#include "appkit/NSBundle.h"
#include "appkit/NSRunningApplication.h"
#include "appkit/NSScreen.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

NPL_DBG_MODULE("NVQTProcessInformation");

namespace {

std::string linkTarget(const std::string& link) {
    char target[4096];
    // readlink writes no terminator, so the string is built from the returned length. A failed
    // call and an empty target both give an empty string; a target longer than 4095 bytes is cut
    // off.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The first other process of this user whose executable file is this process's; 0 when none.
pid_t otherInstanceOfThisProgram() {
    const std::string self = linkTarget("/proc/self/exe");
    // Without its own path there is nothing to compare. Going on would make every process with an
    // unreadable link look like a match, since linkTarget gives an empty string for those too.
    if (self.empty()) return 0;
    const pid_t me = getpid();
    const uid_t uid = getuid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only purely numeric names are processes: "1234" passes, "self" parses to 0 and "12ab"
        // stops at the "a", so both are skipped.
        if (pid <= 0 || *end != '\0' || pid == me) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat st;
        // A process can end between readdir and stat; a failed stat therefore just moves on to the
        // next entry.
        if (stat(folder.c_str(), &st) != 0 || st.st_uid != uid) continue;
        if (linkTarget(folder + "/exe") == self) {
            found = pid_t(pid);
            break;
        }
    }
    // The match leaves the loop by break, not by return, so the directory handle is closed on both
    // ways out.
    closedir(proc);
    return found;
}

void assignIfFound(std::string* out, const std::string& value) {
    if (out != nullptr && !value.empty()) *out = value;
}

}  // namespace

bool NVQTProcessInformation::IsProcessRunning(const std::string& bundleIdentifier, std::string* path,
                                              std::string* version) {
    if (bundleIdentifier == NVQTApplicationInformation::GetApplicationIdentifier()) {
        if (otherInstanceOfThisProgram() == 0) return false;
        // The same executable file: the same bundle and version as this process.
        std::string bundlePath = NVQTApplicationInformation::GetApplicationExecutablePath();
        if (bundlePath.empty()) bundlePath = linkTarget("/proc/self/exe");
        assignIfFound(path, bundlePath);
        assignIfFound(version, NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"));
        return true;
    }
    auto running = NSRunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier);
    const pid_t me = getpid();
    // The list may contain this process, which must not count as another instance, so it goes
    // before the test for emptiness.
    std::erase_if(running, [me](const auto& app) { return app->processIdentifier() == me; });
    if (running.empty()) return false;
    const auto& first = running.front();
    const std::string bundlePath = first->bundleURLPath();
    assignIfFound(path, bundlePath.empty() ? first->executableURLPath() : bundlePath);
    if (version != nullptr && !bundlePath.empty())
        if (auto bundle = NSBundle::bundleWithPath(bundlePath))
            assignIfFound(version, bundle->objectForInfoDictionaryKey("CFBundleVersion"));
    return true;
}

bool NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen() {
    NSScreen* screen = NSScreen::mainScreen();
    if (screen == nullptr) return false;
    const NSSize size = screen->deviceSize();
    // Rounding up here and for the window bounds below keeps fractions from deciding: a 1079.5
    // high window still covers a 1079.2 high screen, as both become 1080.
    const double width = std::ceil(size.width), height = std::ceil(size.height);
    if (width <= 0 || height <= 0) return false;
    const auto windows =
        CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    if (!windows) return false;
    for (const CGWindowInfo& window : *windows) {
        // Only the size is compared, not the position, and both dimensions must reach the
        // screen's.
        if (std::ceil(window.bounds.size.width) < width || std::ceil(window.bounds.size.height) < height) continue;
        if (window.ownerPID <= 0) continue;
        auto owner = NSRunningApplication::runningApplicationWithProcessIdentifier(window.ownerPID);
        if (!owner || !owner->isActive() || !owner->ownsMenuBar()) continue;
        const std::string& id = owner->bundleIdentifier();
        if (id == "com.apple.dock" || id == "com.apple.finder") continue;
        return true;
    }
    return false;
}

bool NVQTProcessInformation::IsExecutable(const std::string& path) { return NplFile_GetExtension(path) == ".app"; }

bool NVQTProcessInformation::SetAllAccessPermissionsForItem(const std::string& path) {
    if (path.empty() || !NplFile_ItemExists(path)) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    // One execute bit is enough to grant all three: 0700 becomes 0755, while 0600 becomes 0644.
    // The mode is built from scratch, so set-user-ID, set-group-ID and sticky bits are not carried
    // over.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    return chmod(path.c_str(), mode) == 0;
}

bool NVQTProcessInformation::IsRunningAsAdmin() { return false; }

bool NVQTProcessInformation::IsProcessRunningAsAdmin(const std::string&) { return false; }

std::string NVQTProcessInformation::GetOBSProcessIdentifier() { return "com.obsproject.obs-studio"; }

std::string NVQTProcessInformation::GetStreamlabsOBSProcessIdentifier() { return {}; }

std::string NVQTProcessInformation::GetStreamlabsOBSPreviewProcessIdentifier() { return {}; }

std::string NVQTProcessInformation::GetOBS32ProcessIdentifier() { return {}; }
