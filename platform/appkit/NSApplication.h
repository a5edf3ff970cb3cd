#pragma once
// The application object: its activation policy (dock icon or not). Main thread.

#include "appkit/NSRunningApplication.h"

class NSApplication {
public:
    static NSApplication& sharedApplication();
    NSApplicationActivationPolicy activationPolicy() const;
    // True when the policy was taken (every policy is, here).
    bool setActivationPolicy(NSApplicationActivationPolicy policy);

private:
    NSApplication() = default;
};
