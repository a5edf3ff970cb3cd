/*
 * Registers for the system's power messages and passes them to the base class, which stores the
 * state and then calls the application. The root port serves both as the sign that registration
 * succeeded and as the handle for acknowledging sleep.
 */
#include "devices/NVTSPowerStateObserver.h"

#include "core-foundation/CFRunLoop.h"

#include <cstdint>

NVTSPowerStateObserver::NVTSPowerStateObserver()
{
    // The system keeps this pointer as refcon, so the object must stay at its address until it is
    // deregistered.
    rootPowerPort = IORegisterForSystemPower(this, &notificationPort, &NVTSPowerStateObserver::PowerCallback, &notifier);
    if (rootPowerPort != 0)
        CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(notificationPort),
                           kCFRunLoopCommonModes);
}

NVTSPowerStateObserver::~NVTSPowerStateObserver()
{
    if (rootPowerPort == 0)
        return;
    // Must run on the constructing thread, whose run loop holds the source. The source is detached
    // before the port that owns it is destroyed.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(notificationPort),
                          kCFRunLoopCommonModes);
    IODeregisterForSystemPower(&notifier);
    notifier = 0;
    IOServiceClose(rootPowerPort);
    rootPowerPort = 0;
    IONotificationPortDestroy(notificationPort);
    notificationPort = nullptr;
}

void NVTSPowerStateObserver::PowerCallback(void* refcon, io_service_t, uint32_t messageType, void* messageArgument)
{
    auto* observer = static_cast<NVTSPowerStateObserver*>(refcon);
    const auto argument = reinterpret_cast<intptr_t>(messageArgument);
    switch (messageType) {
    case kIOMessageCanSystemSleep:
        // Without this reply the system would hold sleep back until its own timeout.
        IOAllowPowerChange(observer->rootPowerPort, argument);
        break;
    case kIOMessageSystemWillSleep:
        // The application writes the microphones' settings first; then sleep may go on.
        observer->SetPowerState(NVTSPowerStateWillSleep);
        observer->NotifyChanges();
        IOAllowPowerChange(observer->rootPowerPort, argument);
        break;
    case kIOMessageSystemHasPoweredOn:
        observer->SetPowerState(NVTSPowerStatePoweredOn);
        observer->NotifyChanges();
        break;
    default:
        break;
    }
}
