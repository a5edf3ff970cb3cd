/*
 * Sorts a URL by scheme and host into one of three decisions and supplies the host names to
 * compare with. The decision depends on the arguments alone; the preference is read only in
 * contentHost.
 */
#include "app/views/NVTSNotificationNavigation.h"

#include "qt-core/Components/NVQTLinkRedirector.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

namespace {
const char* const kDefaultContentHost = "www.norvane.com";
const char* const kContentHostPreference = "news_content_host";
}  // namespace

NVTSNotificationNavigation::Decision NVTSNotificationNavigation::decide(const QUrl& url,
                                                                       const QString& notificationHost) {
    return decide(url, QStringList{notificationHost});
}

NVTSNotificationNavigation::Decision NVTSNotificationNavigation::decide(const QUrl& url,
                                                                       const QStringList& notificationHosts) {
    // URLs without a host, such as about:blank or a file path with three slashes, end here before
    // their scheme is looked at.
    if (!url.isValid() || url.host().isEmpty()) return Refuse;
    const QString scheme = url.scheme();
    // The host must match as a whole, so a subdomain does not count. A URL with a user name or
    // password never stays inside, even on a matching host.
    if (scheme == QLatin1String("https") && url.userInfo().isEmpty())
        for (const QString& host : notificationHosts)
            if (!host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0) return NavigateInside;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return OpenExternally;
    return Refuse;
}

QString NVTSNotificationNavigation::notificationHost() { return NVQTLinkRedirector::LinkServiceHost(); }

QString NVTSNotificationNavigation::contentHost() {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const std::string host =
        preferences ? preferences->GetString(kContentHostPreference, kDefaultContentHost) : kDefaultContentHost;
    // An empty preference counts as unset; decide would skip an empty host and the content page
    // would leave the window.
    return host.empty() ? QString::fromLatin1(kDefaultContentHost) : QString::fromUtf8(host.c_str());
}
