#include "app/views/NVTSNotificationNavigation.h"

#include "qt-core/Components/NVQTLinkRedirector.h"

NVTSNotificationNavigation::Decision NVTSNotificationNavigation::decide(const QUrl& url,
                                                                       const QString& notificationHost) {
    if (!url.isValid() || url.host().isEmpty()) return Refuse;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") && !notificationHost.isEmpty() &&
        url.host().compare(notificationHost, Qt::CaseInsensitive) == 0 && url.userInfo().isEmpty())
        return NavigateInside;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return OpenExternally;
    return Refuse;
}

QString NVTSNotificationNavigation::notificationHost() { return NVQTLinkRedirector::LinkServiceHost(); }
