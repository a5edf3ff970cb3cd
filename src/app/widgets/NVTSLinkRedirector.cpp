/*
 * Assembles an https address from a host, a percent-encoded key and an optional language query,
 * and hands it to the desktop's URL opener. The one-argument overload supplies the host and
 * language and delegates to the three-argument one, which builds the address.
 */
#include "app/widgets/NVTSLinkRedirector.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLinkRedirector.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

QString NVTSLinkRedirector::URLStringForRedirectorLink(const QString& key, const QString& host, const QString& language)
{
    if (key.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    // Encoding first turns a slash into %2F, so a key such as a/b stays one path segment.
    url.setPath(QStringLiteral("/l/") + QString::fromLatin1(QUrl::toPercentEncoding(key)), QUrl::StrictMode);
    if (!language.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("language"), QString::fromLatin1(QUrl::toPercentEncoding(language)));
        url.setQuery(query);
    }
    return url.toString(QUrl::FullyEncoded);
}

QString NVTSLinkRedirector::URLStringForRedirectorLink(const QString& key)
{
    return URLStringForRedirectorLink(key, NVQTLinkRedirector::LinkServiceHost(),
                                      QString::fromStdString(NVQTApplicationInformation::GetApplicationLanguage()));
}

void NVTSLinkRedirector::OpenRedirectorLink(const QString& key)
{
    if (key.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl(URLStringForRedirectorLink(key), QUrl::StrictMode));
}
