#include "appkit/NSApplication.h"

#include "appkit/AppKitState.h"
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

namespace AppKitSimulation {

int activationPolicyChanges() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().policyChanges;
}

void setStatusBarThickness(double points) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().statusBarThickness = points;
}

}  // namespace AppKitSimulation
