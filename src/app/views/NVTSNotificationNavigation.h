// Where a link in the notification window may lead: https pages of the notification host stay
// in the window, other web links open in the browser, anything else (local files, scripts,
// other schemes) is refused.
// Threads: any (no state).
#pragma once

#include <QString>
#include <QUrl>

class NVTSNotificationNavigation {
public:
    enum Decision { NavigateInside, OpenExternally, Refuse };

    static Decision decide(const QUrl& url, const QString& notificationHost);
    // The host of the redirector that serves the notification page.
    static QString notificationHost();
};
