/*
 * Serves the activation policy, status bar thickness, main screen size and window list from the
 * one shared simulation state, which the functions at the end preset or read. Each access to that
 * state holds its recursive mutex, and the window list handed out is a filtered copy, so later
 * changes do not reach a caller's list.
 */
#include "appkit/NSApplication.h"

#include "appkit/AppKitState.h"
#include "appkit/CGWindowList.h"
#include "appkit/NSScreen.h"
#include "appkit/NSStatusBar.h"

using appkit::state;

NSApplication& NSApplication::sharedApplication() {
    static auto* application = new NSApplication();
    return *application;
}

NSApplicationActivationPolicy NSApplication::activationPolicy() const {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().policy;
}

bool NSApplication::setActivationPolicy(NSApplicationActivationPolicy policy) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().policy = policy;
    // Counts calls, not transitions: setting the policy already in force adds one too.
    ++state().policyChanges;
    return true;
}

NSStatusBar& NSStatusBar::systemStatusBar() {
    static auto* bar = new NSStatusBar();
    return *bar;
}

double NSStatusBar::thickness() const {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().statusBarThickness;
}

// A width or height of zero or less stands for having no main screen and gives null. Otherwise the
// same static object is returned, and deviceSize reads the state on each call, so a kept pointer
// reports later sizes.
NSScreen* NSScreen::mainScreen() {
    static NSScreen screen;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().screen.width > 0 && state().screen.height > 0 ? &screen : nullptr;
}

NSSize NSScreen::deviceSize() const {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().screen;
}

std::optional<std::vector<CGWindowInfo>> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // No list at all differs from an empty one: setWindows with nullopt ends here, while an empty
    // vector yields an empty list.
    if (!state().windows) return std::nullopt;
    std::vector<CGWindowInfo> list;
    for (const auto& w : *state().windows) {
        // Each option bit removes entries on its own. With both set (1 | 16 = 17), only on-screen
        // windows that are not desktop elements remain, still in stored order.
        if ((option & kCGWindowListOptionOnScreenOnly) && !w.onScreen) continue;
        if ((option & kCGWindowListExcludeDesktopElements) && w.desktopElement) continue;
        list.push_back(w);
    }
    return list;
}

namespace AppKitSimulation {

void setMainScreenSize(double width, double height) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().screen = {width, height};
}

void setWindows(std::optional<std::vector<CGWindowInfo>> windows) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().windows = std::move(windows);
}

int activationPolicyChanges() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().policyChanges;
}

void setStatusBarThickness(double points) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().statusBarThickness = points;
}

}  // namespace AppKitSimulation
