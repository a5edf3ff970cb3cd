#pragma once
// The screens: the main screen's size in device pixels. Any thread.

#include "appkit/NSGeometry.h"

class NSScreen {
public:
    // The screen with the menu bar; null when no screen is attached.
    static NSScreen* mainScreen();
    // NSDeviceSize of the screen's device description.
    NSSize deviceSize() const;
};
