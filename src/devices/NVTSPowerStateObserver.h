// The power-state observer over IOKit's system power messages: will-sleep and has-powered-on
// become power states 1 and 0 for the application's callback. Sleep waits for the callback:
// will-sleep is acknowledged only after the callback returned, so the settings it writes reach
// the microphones before the machine may sleep. Can-sleep is acknowledged at once.
//
// Threads: create and destroy it on the GUI thread; the messages arrive on that thread's run
// loop (common modes) and the callback runs there.
#pragma once

#include "devices/NVTSPowerStateObserverBase.h"

#include "iokit/IOKitLib.h"

class NVTSPowerStateObserver : public NVTSPowerStateObserverBase {
public:
    NVTSPowerStateObserver();
    ~NVTSPowerStateObserver() override;

    // The IOKit service-interest callback; refcon is the observer.
    static void PowerCallback(void* refcon, io_service_t service, uint32_t messageType, void* messageArgument);

private:
    io_connect_t rootPowerPort = 0;
    io_object_t notifier = 0;
    IONotificationPortRef notificationPort = nullptr;
};
