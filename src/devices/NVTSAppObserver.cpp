/*
 * Registers three handlers with the workspace's notification center and forwards each notice to
 * the matching std::function member, if one is set. The handlers capture this, so stop, which the
 * destructor also calls, has to take them out before the object goes.
 */
#include "devices/NVTSAppObserver.h"

#include "appkit/NSWorkspace.h"

NVTSAppObserver::~NVTSAppObserver()
{
    stop();
}

void NVTSAppObserver::start()
{
    NSNotificationCenter& center = NSWorkspace::sharedWorkspace().notificationCenter();
    center.addObserver(this, NSWorkspaceDidLaunchApplicationNotification,
                       [this](const NSNotification& n) { _appLaunched(n); });
    center.addObserver(this, NSWorkspaceDidTerminateApplicationNotification,
                       [this](const NSNotification& n) { _appTerminated(n); });
    center.addObserver(this, "NotifyObserversNotification", [this](const NSNotification& n) { _notifyObservers(n); });
}

void NVTSAppObserver::stop()
{
    NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(this);
}

void NVTSAppObserver::_appLaunched(const NSNotification& notification)
{
    // Tested when the notice arrives, so the owner may set or clear the callback after start.
    if (appLaunched)
        appLaunched(notification.application);
}

void NVTSAppObserver::_appTerminated(const NSNotification& notification)
{
    if (appTerminated)
        appTerminated(notification.application);
}

void NVTSAppObserver::_notifyObservers(const NSNotification&)
{
    if (notifyChanges)
        notifyChanges();
}
