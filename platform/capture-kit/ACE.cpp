// ACE over a state record that the simulation sets.
#include "capture-kit/ACE.h"

#include "capture-kit/Simulation.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Stands in for the ACE calls with one process-wide record under one mutex. The simulation
// functions fill and read the record, the C functions answer from it, and a successful ACEInstall
// writes the carried version back as the installed one. The condition variable serves both
// directions: an install announces that it has begun, and a test lets a held install go on.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    CaptureKitSimulation::ACEState ace;
    std::set<std::string> texts;  // every version text handed out: pointers stay valid
    int installs = 0;
    bool logging = false;
    bool hold = false;
    int waiting = 0;
};

State& state() {
    // Never deleted, so the mutex and the texts outlive static destruction at exit.
    static auto* s = new State();
    return *s;
}

// Call with the mutex held. Set nodes don't move, and a repeated text gives the same pointer
// again.
const char* keep(State& s, const std::string& text) { return s.texts.insert(text).first->c_str(); }

std::vector<long> parts(const std::string& version) {
    std::vector<long> v;
    std::stringstream in(version);
    std::string part;
    while (std::getline(in, part, '.')) v.push_back(std::strtol(part.c_str(), nullptr, 10));
    return v;
}

// Dotted versions compared numerically, missing parts counting as 0.
bool newer(const std::string& a, const std::string& b) {
    auto x = parts(a), y = parts(b);
    // Padding makes "2" equal to "2.0"; as numbers, "1.10" is newer than "1.9".
    x.resize(std::max(x.size(), y.size()), 0);
    y.resize(x.size(), 0);
    return x > y;
}

}  // namespace

namespace capturekit {
void resetACE() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ace = {};
    s.installs = 0;
    s.logging = false;
    s.hold = false;
    // Wakes an install still held. The waiting count and the texts are left alone: a blocked
    // install lowers the count itself, and callers may still hold the pointers.
    s.changed.notify_all();
}
}  // namespace capturekit

extern "C" {

const char* ACEGetInstalledVersion(void) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ace.installedVersion.empty() ? nullptr : keep(s, s.ace.installedVersion);
}

const char* ACEGetInstallableVersion(void) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.ace.carriedVersion.empty()) return nullptr;
    // An equal or newer installed version leaves nothing to install.
    if (!s.ace.installedVersion.empty() && !newer(s.ace.carriedVersion, s.ace.installedVersion)) return nullptr;
    return keep(s, s.ace.carriedVersion);
}

bool ACEGetAuthorizationRequired(void) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ace.authorizationRequired;
}

bool ACEGetInstalledVersionAuthorized(void) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.ace.installedVersion.empty() && s.ace.installedVersionAuthorized;
}

bool ACEInstall(void*, void*) {
    auto& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.waiting;
    s.changed.notify_all();
    // Waiting gives up the mutex, so the state can be changed meanwhile; the outcome below follows
    // the record as it is after release.
    s.changed.wait(lock, [&s] { return !s.hold; });
    --s.waiting;
    // Counts failed attempts too.
    ++s.installs;
    if (!s.ace.installSucceeds || s.ace.carriedVersion.empty()) return false;
    s.ace.installedVersion = s.ace.carriedVersion;
    s.ace.installedVersionAuthorized = s.ace.authorizedAfterInstall;
    return true;
}

void ACEEnableLogging(void) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logging = true;
}

}  // extern "C"

namespace CaptureKitSimulation {

void setACEState(const ACEState& ace) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ace = ace;
}

ACEState aceState() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ace;
}

int aceInstallCount() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.installs;
}

bool aceLoggingEnabled() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.logging;
}

void holdInstall(bool hold) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hold = hold;
    s.changed.notify_all();
}

bool waitForInstallStarted(int timeoutMs) {
    auto& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Sees an install only while it is held: without a hold, ACEInstall raises and lowers the
    // count under one lock. Call holdInstall(true) first; false means the time ran out.
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.waiting > 0; });
}

}  // namespace CaptureKitSimulation
