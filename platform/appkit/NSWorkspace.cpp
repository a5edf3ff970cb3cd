// The workspace: running applications, installed applications and their icons, launch and
// termination notices on the main queue, and the launcher behind openURL and openFile.
#include "appkit/NSWorkspace.h"

#include "appkit/AppKitState.h"
#include "appkit/NSApplication.h"
#include "appkit/NSBundle.h"
#include "appkit/NSImage.h"
#include "appkit/Simulation.h"
#include "appkit/SystemApplications.h"
#include "dispatch/Dispatch.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so that the opener inherits this process's environment.
extern char** environ;

const char* const NSWorkspaceDidLaunchApplicationNotification = "NSWorkspaceDidLaunchApplicationNotification";
const char* const NSWorkspaceDidTerminateApplicationNotification = "NSWorkspaceDidTerminateApplicationNotification";

namespace appkit {

State& state() {
    static auto* s = new State();  // lives to the end of the process: main-queue work may outlive main
    return *s;
}

std::string bundlePathOf(const AppKitSimulation::Application& application) {
    // An application named "Foo" without a path of its own gets "/Applications/Foo.app". Lookups
    // and icons both go through here, so they agree on the path.
    return application.bundlePath.empty() ? "/Applications/" + application.localizedName + ".app" : application.bundlePath;
}

}  // namespace appkit

namespace {

using appkit::state;

// Bumped by reset: main-queue steps of an earlier set-up are dropped.
std::atomic<uint64_t> gGeneration{0};
// Processes started and not yet ended, as the simulation sees them (the running list follows
// on the main queue).
std::map<pid_t, std::shared_ptr<NSRunningApplication>>& alive() {
    // Guarded by state().mutex, which each user of the map holds. Entries appear and vanish at
    // once, while state().running changes later on the main queue.
    static auto* m = new std::map<pid_t, std::shared_ptr<NSRunningApplication>>();
    return *m;
}

uint32_t colourFor(const std::string& identifier) {
    // Hashes the identifier's bytes, so one identifier gives the same colour each time.
    uint32_t h = 2166136261u;
    for (unsigned char c : identifier) h = (h ^ c) * 16777619u;
    // Keeps each channel between 0x40 and 0x7F, clearly darker than the band at 240. A channel
    // byte of 0x90 becomes 0x10 and then 0x50.
    return (h & 0x7F7F7F) | 0x404040;
}

// A square icon: a rounded tile in the colour with a light diagonal band, on transparency.
CGImageRef makeIcon(int size, uint32_t colour) {
    std::vector<uint8_t> px(size_t(size) * size * 4, 0);
    const double r = size * 0.45, c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance beyond an inner square of half-width 0.6 r; zero inside it. Pixels further
            // than 0.4 r from that square stay transparent, which rounds the corners. For size 32,
            // r is 14.4 and c is 15.5: in the middle rows x = 1 gives 5.86, over the limit of
            // 5.76, and x = 2 gives 4.86, so the tile spans columns 2 to 29.
            const double dx = std::max(0.0, std::abs(x - c) - r * 0.6), dy = std::max(0.0, std::abs(y - c) - r * 0.6);
            if (dx * dx + dy * dy > (r * 0.4) * (r * 0.4)) continue;
            uint8_t* p = &px[(size_t(y) * size + x) * 4];
            // Integer division: size 32 gives differences below 4, a band 7 pixels wide in a row,
            // and sizes under 8 get no band.
            const bool band = std::abs(x - y) < size / 8;
            p[0] = band ? 240 : uint8_t(colour >> 16);
            p[1] = band ? 240 : uint8_t(colour >> 8);
            p[2] = band ? 240 : uint8_t(colour);
            p[3] = 255;
        }
    }
    return std::make_shared<const CGImage>(size, size, std::move(px));
}

std::shared_ptr<NSImage> makeIconImage(const std::vector<int>& sizes, uint32_t colour) {
    std::vector<CGImageRef> reps;
    // Sizes of zero or less are skipped; if none is left, the image has no representations.
    for (int s : sizes)
        if (s > 0) reps.push_back(makeIcon(s, colour));
    return std::make_shared<NSImage>(std::move(reps));
}

// An icon read from an image file, at its own size; null when the file cannot be read.
std::shared_ptr<NSImage> iconFromFile(const std::string& file) {
    QImage image;
    if (file.empty() || !image.load(QString::fromStdString(file))) return nullptr;
    // The limit and the target differ: 1024 x 1024 is kept as it is, while 2048 x 1024 becomes 512
    // x 256.
    if (image.width() > 1024 || image.height() > 1024) image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Fixes the layout to four bytes per pixel in the order R, G, B, A whatever the file held; the
    // buffer size and the row copy below depend on it.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> px(size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), size_t(image.width()) * 4, px.begin() + ptrdiff_t(size_t(y) * image.width() * 4));
    return std::make_shared<NSImage>(std::vector<CGImageRef>{std::make_shared<const CGImage>(image.width(), image.height(), std::move(px))});
}

std::shared_ptr<NSRunningApplication> describe(const AppKitSimulation::Application& app, pid_t pid) {
    NSRunningApplication::Description d;
    d.bundleIdentifier = app.bundleIdentifier;
    d.localizedName = app.localizedName;
    d.bundlePath = appkit::bundlePathOf(app);
    d.executablePath = d.bundlePath + "/Contents/MacOS/" + app.localizedName;
    d.processIdentifier = pid;
    d.activationPolicy = app.activationPolicy;
    return std::make_shared<NSRunningApplication>(std::move(d));
}

// Hands the text to the desktop's opener as one argument (no shell); its exit is reaped aside.
bool launchOpener(const std::string& text) {
    // A leading '-' would be read by the opener as an option, and control characters are refused
    // as well. The test comes before recording, so refused text never shows up in openedItems.
    if (text.empty() || text[0] == '-' ||
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // While recording is on, the text is only noted and no process is started.
        if (state().recordOpened) {
            state().opened.push_back(text);
            return true;
        }
    }
    char program[] = "xdg-open";
    std::string argument = text;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    // Success means that the opener was started, not that it managed to open the text.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // Waits on a thread of its own, so the caller does not block and the ended child does not
    // remain as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

// --- NSRunningApplication ---------------------------------------------------------------------

NSRunningApplication::NSRunningApplication(Description description) : d_(std::move(description)) {}

NSApplicationActivationPolicy NSRunningApplication::activationPolicy() const {
    if (d_.processIdentifier == getpid()) return NSApplication::sharedApplication().activationPolicy();
    return d_.activationPolicy;
}

bool NSRunningApplication::isActive() const {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // A frontmost value of 0 stands for this process; activateApplication stores 0 for its own pid
    // to match.
    return state().frontmost == 0 ? d_.processIdentifier == getpid() : state().frontmost == d_.processIdentifier;
}

bool NSRunningApplication::ownsMenuBar() const {
    return isActive() && activationPolicy() != NSApplicationActivationPolicyProhibited;
}

std::shared_ptr<NSRunningApplication> NSRunningApplication::runningApplicationWithProcessIdentifier(pid_t pid) {
    for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
        if (app->processIdentifier() == pid) return app;
    return nullptr;
}

std::shared_ptr<NSRunningApplication> NSRunningApplication::currentApplication() {
    static std::mutex mutex;
    static std::shared_ptr<NSRunningApplication> current;
    auto bundle = NSBundle::mainBundle();
    const std::string id = bundle->bundleIdentifier(), path = bundle->bundlePath();
    std::lock_guard<std::mutex> lock(mutex);
    // The same object is handed out until the main bundle's identifier or path changes. Holders of
    // the earlier object keep it, so two objects for this process can then exist side by side.
    if (!current || current->bundleIdentifier() != id || current->bundleURLPath() != path) {
        NSRunningApplication::Description d;
        d.bundleIdentifier = id;
        d.localizedName = bundle->objectForInfoDictionaryKey("CFBundleName");
        // "/Applications/Foo.app" gives "Foo.app". Without a slash, npos + 1 wraps to 0 and the
        // whole path is used.
        if (d.localizedName.empty()) d.localizedName = path.substr(path.find_last_of('/') + 1);
        d.bundlePath = path;
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink writes no terminating NUL, so the length comes from n. On failure the path
        // stays empty.
        if (n > 0) d.executablePath.assign(exe, size_t(n));
        d.processIdentifier = getpid();
        current = std::make_shared<NSRunningApplication>(std::move(d));
    }
    return current;
}

std::vector<std::shared_ptr<NSRunningApplication>> NSRunningApplication::runningApplicationsWithBundleIdentifier(
    const std::string& bundleIdentifier) {
    std::vector<std::shared_ptr<NSRunningApplication>> found;
    // Without the empty check, an empty identifier would match the applications that have none.
    for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
        if (!bundleIdentifier.empty() && app->bundleIdentifier() == bundleIdentifier) found.push_back(app);
    return found;
}

// --- NSWorkspace ------------------------------------------------------------------------------

NSWorkspace& NSWorkspace::sharedWorkspace() {
    static auto* workspace = new NSWorkspace();  // lives to the end of the process
    return *workspace;
}

std::vector<std::shared_ptr<NSRunningApplication>> NSWorkspace::runningApplications() const {
    // The current application is fetched before state().mutex is taken, so its own mutex is not
    // nested inside that one here.
    std::vector<std::shared_ptr<NSRunningApplication>> list{NSRunningApplication::currentApplication()};
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    list.insert(list.end(), state().running.begin(), state().running.end());
    return list;
}

std::shared_ptr<NSRunningApplication> NSWorkspace::frontmostApplication() const {
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // A frontmost pid that is not in the running list falls through to this process. That
        // happens when an application is activated before its launch step has run on the main
        // queue.
        for (auto& app : state().running)
            if (app->processIdentifier() == state().frontmost) return app;
    }
    return NSRunningApplication::currentApplication();
}

bool NSWorkspace::launchAppWithBundleIdentifier(const std::string& bundleIdentifier, NSWorkspaceLaunchOptions) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Noted before the installed check, so launchRequests also lists identifiers that could not be
    // launched.
    state().launchRequests.push_back(bundleIdentifier);
    if (!state().installed.count(bundleIdentifier)) return false;
    // Searches alive() rather than the running list: a second call right after the first finds the
    // instance although its launch is not announced yet, and activates it instead of starting
    // another. The calls below lock state().mutex again, which works because it is recursive.
    for (auto& [pid, app] : alive()) {
        if (app->bundleIdentifier() == bundleIdentifier) {
            AppKitSimulation::activateApplication(pid);
            return true;
        }
    }
    return AppKitSimulation::launchInstalledApplication(bundleIdentifier) != 0;
}

std::string NSWorkspace::absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) const {
    if (bundleIdentifier.empty()) return {};
    auto main = NSBundle::mainBundle();
    // This program answers from its own bundle first, so an installed entry with the same
    // identifier does not override it.
    if (bundleIdentifier == main->bundleIdentifier()) return main->bundlePath();
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto it = state().installed.find(bundleIdentifier);
    return it == state().installed.end() ? std::string() : appkit::bundlePathOf(it->second);
}

// Tries, for the installed application at this path, its icon file and then a drawn icon, and
// falls back to the generic icon.
std::shared_ptr<NSImage> NSWorkspace::iconForFile(const std::string& path) const {
    if (path.empty()) return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        for (const auto& [id, app] : state().installed) {
            if (appkit::bundlePathOf(app) != path) continue;
            if (auto icon = iconFromFile(app.iconFile)) return icon;
            // A drawn icon is only for applications that name no icon file; one whose file cannot
            // be read ends at the generic icon. Using continue lets another entry with the same
            // path still supply one.
            if (app.iconSizes.empty() || !app.iconFile.empty()) continue;
            // A colour of 0 means none was chosen, so one is derived from the identifier.
            return makeIconImage(app.iconSizes, app.iconColor ? app.iconColor : colourFor(id));
        }
    }
    return makeIconImage({32, 128, 512}, 0x9A9A9A);  // the generic document icon
}

bool NSWorkspace::openURL(const std::string& url) { return launchOpener(url); }

bool NSWorkspace::openFile(const std::string& path) {
    struct stat st;
    // Only absolute paths that exist are passed on. stat follows symbolic links, so a link to a
    // missing target is refused.
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0) return false;
    return launchOpener(path);
}

// --- simulation ----------------------------------------------------------------------------------

namespace AppKitSimulation {

void installApplication(const Application& application) {
    if (application.bundleIdentifier.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Installing the same identifier again replaces the earlier entry.
    state().installed[application.bundleIdentifier] = application;
}

void uninstallApplication(const std::string& bundleIdentifier) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Running instances are untouched; the identifier just can no longer be looked up or launched.
    state().installed.erase(bundleIdentifier);
}

}  // namespace AppKitSimulation

namespace {

// Call after the application is in alive(). The queued step adds it to the running list before
// posting, so observers already find it there, and posts after releasing the lock, so other
// threads are not held up by the handlers.
void announceLaunch(const std::shared_ptr<NSRunningApplication>& app) {
    // Taken when the step is queued and compared when it runs; a reset in between makes them
    // differ.
    const uint64_t generation = gGeneration.load();
    dispatch_async(dispatch_get_main_queue(), [app, generation] {
        if (generation != gGeneration.load()) return;
        {
            std::lock_guard<std::recursive_mutex> lock(state().mutex);
            state().running.push_back(app);
            // Only a regular application comes to the front on launch; accessory and background
            // ones leave the front as it was.
            if (app->activationPolicy() == NSApplicationActivationPolicyRegular) state().frontmost = app->processIdentifier();
        }
        NSWorkspace::sharedWorkspace().notificationCenter().postNotification(
            {NSWorkspaceDidLaunchApplicationNotification, app});
    });
}

// Counterpart of announceLaunch. The main queue runs steps in the order they were submitted, so an
// application launched and then ended at once is still announced as launched first. By the time
// observers are called, it is off the list and isTerminated is true.
void announceTermination(const std::shared_ptr<NSRunningApplication>& app) {
    const uint64_t generation = gGeneration.load();
    dispatch_async(dispatch_get_main_queue(), [app, generation] {
        if (generation != gGeneration.load()) return;
        {
            std::lock_guard<std::recursive_mutex> lock(state().mutex);
            auto& running = state().running;
            running.erase(std::remove(running.begin(), running.end(), app), running.end());
            // Gives the front back to this process, but only if the ended application held it.
            if (state().frontmost == app->processIdentifier()) state().frontmost = 0;
            app->markTerminated();
        }
        NSWorkspace::sharedWorkspace().notificationCenter().postNotification(
            {NSWorkspaceDidTerminateApplicationNotification, app});
    });
}

}  // namespace

namespace appkit {

void systemApplicationLaunched(const SystemApplication& application) {
    const auto& d = application.description;
    std::shared_ptr<NSRunningApplication> app;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // A second report of a live pid is ignored, so it is announced once.
        if (d.processIdentifier <= 0 || alive().count(d.processIdentifier)) return;
        // An application without an identifier still runs and is announced, but has no installed
        // entry. An existing entry is overwritten here, whereas launchApplication keeps it.
        if (!d.bundleIdentifier.empty()) {
            AppKitSimulation::Application installed(d.bundleIdentifier, d.localizedName, d.activationPolicy, d.bundlePath);
            installed.iconFile = application.iconFile;
            installed.iconSizes.clear();  // without an icon file of its own: the generic icon
            state().installed[d.bundleIdentifier] = installed;
        }
        app = std::make_shared<NSRunningApplication>(d);
        alive()[d.processIdentifier] = app;
    }
    announceLaunch(app);
}

bool systemApplicationTerminated(pid_t pid) { return AppKitSimulation::terminateApplication(pid); }

}  // namespace appkit

namespace AppKitSimulation {

pid_t launchApplication(const Application& application) {
    std::shared_ptr<NSRunningApplication> app;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // Launching an unknown application also installs it; an entry that is already there wins
        // over the one passed in.
        if (!application.bundleIdentifier.empty() && !state().installed.count(application.bundleIdentifier))
            state().installed[application.bundleIdentifier] = application;
        // The pid is the next value of a counter; no process is started. The caller gets it before
        // the application appears in runningApplications, which waits for the main queue.
        app = describe(application, state().nextPid++);
        alive()[app->processIdentifier()] = app;
    }
    announceLaunch(app);
    return app->processIdentifier();
}

pid_t launchInstalledApplication(const std::string& installedBundleIdentifier) {
    Application application;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        auto it = state().installed.find(installedBundleIdentifier);
        if (it == state().installed.end()) return 0;
        // Copied so that launchApplication does not depend on the map entry staying in place.
        application = it->second;
    }
    return launchApplication(application);
}

bool terminateApplication(pid_t pid) {
    std::shared_ptr<NSRunningApplication> app;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        auto it = alive().find(pid);
        if (it == alive().end()) return false;
        app = it->second;
        // Erased at once, so a second call for the same pid returns false and the end is announced
        // only once.
        alive().erase(it);
    }
    announceTermination(app);
    return true;
}

int terminateApplications(const std::string& bundleIdentifier) {
    // The pids are gathered first because terminateApplication erases from alive(), which would
    // invalidate the iterator of a loop over it. An empty identifier selects the applications that
    // have none.
    std::vector<pid_t> pids;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        for (auto& [pid, app] : alive())
            if (app->bundleIdentifier() == bundleIdentifier) pids.push_back(pid);
    }
    for (pid_t pid : pids) terminateApplication(pid);
    return int(pids.size());
}

void activateApplication(pid_t pid) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().frontmost = pid == getpid() ? 0 : pid;
}

std::vector<std::string> launchRequests() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().launchRequests;
}

void recordOpenedItems(bool record) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().recordOpened = record;
    // Cleared on switching either way, so each recording starts empty and stopping one discards
    // its items.
    state().opened.clear();
}

std::vector<std::string> openedItems() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().opened;
}

void reset() {
    // Without this, launch steps still in the queue would put applications back into the list
    // cleared below. Observers of the notification center stay registered, and nextPid keeps
    // counting, so launchApplication does not hand out earlier pids again.
    gGeneration.fetch_add(1);
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& s = state();
    s.installed.clear();
    s.running.clear();
    alive().clear();
    s.frontmost = 0;
    s.launchRequests.clear();
    s.policy = NSApplicationActivationPolicyRegular;
    s.policyChanges = 0;
    s.statusBarThickness = 22.0;
    s.screen = {1920, 1080};
    setModifierFlags(0);
    s.windows = std::vector<CGWindowInfo>();
    // Also makes processInfo non-null again after a test took the version away.
    s.osVersion = NSOperatingSystemVersion{15, 0, 0};
    s.arguments.clear();
    // Tokens still held by callers lose their records, so ending them later changes nothing.
    s.activities.clear();
    s.recordOpened = false;
    s.opened.clear();
    appkit::resetAuthorization();
}

}  // namespace AppKitSimulation
