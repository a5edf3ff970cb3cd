// Where a link in the notification window may lead: https pages of the notification hosts (the
// link service's, which serves the notification link, and the content host it redirects to) stay
// in the window, other web links open in the browser, anything else (local files, scripts,
// other schemes) is refused.
// Threads: any (no state).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class NVTSNotificationNavigation {
public:
    enum Decision { NavigateInside, OpenExternally, Refuse };

    static Decision decide(const QUrl& url, const QString& notificationHost);
    static Decision decide(const QUrl& url, const QStringList& notificationHosts);
    // The host of the redirector that serves the notification link.
    static QString notificationHost();
    // The host the link service sends the notification link to: the preference
    // "news_content_host", else the built-in host.
    static QString contentHost();
};
