/*
 * Builds a link address from a key, the configured host and the interface language, and hands it
 * to the desktop's browser.
 */
#include "qt-core/Components/NVQTLinkRedirector.h"

#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

NPL_DBG_MODULE("NVQTLinkRedirector");

namespace {
const char* const kDefaultHost = "links.norvane.com";
const char* const kHostPreference = "link_service_host";
}  // namespace

QString NVQTLinkRedirector::LinkServiceHost() {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const std::string host = preferences ? preferences->GetString(kHostPreference, kDefaultHost) : kDefaultHost;
    // A preference that is stored but empty also falls back to the built-in host, so the address
    // always has one.
    return host.empty() ? QString::fromLatin1(kDefaultHost) : QString::fromUtf8(host.c_str());
}

QString NVQTLinkRedirector::URLStringForRedirectorLink(const QString& key) {
    if (key.isEmpty()) return {};
    QUrl url;
    url.setScheme("https");
    url.setHost(LinkServiceHost());
    // Encoding the key first keeps it a single path segment: "a/b" becomes "/l/a%2Fb" instead of
    // two segments.
    url.setPath("/l/" + QString::fromLatin1(QUrl::toPercentEncoding(key)), QUrl::StrictMode);
    QUrlQuery query;
    const QString language = QString::fromUtf8(NVQTApplicationInformation::GetApplicationLanguage().c_str());
    // QUrlQuery expects encoded values, as a raw "&" would start another item.
    query.addQueryItem("language", QString::fromLatin1(QUrl::toPercentEncoding(language)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void NVQTLinkRedirector::OpenRedirectorLink(const QString& key) {
    if (key.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(URLStringForRedirectorLink(key), QUrl::TolerantMode));
}
