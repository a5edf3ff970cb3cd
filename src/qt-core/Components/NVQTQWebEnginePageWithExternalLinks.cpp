/*
 * Sorts navigation requests by cause: a clicked link is refused in the page and, if its address
 * qualifies, handed to the desktop, while other requests proceed.
 */
#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"

#include "portable-core/log/DebugPrint.h"

#include <QDesktopServices>

NPL_DBG_MODULE("NVQTQWebEnginePageWithExternalLinks");

namespace {
bool isOpenableOutside(const QUrl& url) {
    const QString scheme = url.scheme();
    // A mailto address has no host; the recipient is in the path.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}
}  // namespace

bool NVQTQWebEnginePageWithExternalLinks::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                                  bool /*isMainFrame*/) {
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        if (isOpenableOutside(url))
            QDesktopServices::openUrl(url);
        else
            NPL_WRN("not opening the link %s", url.toString().toUtf8().constData());
        // Refused links end here too, so the page stays put either way.
        return false;
    }
    return true;
}
