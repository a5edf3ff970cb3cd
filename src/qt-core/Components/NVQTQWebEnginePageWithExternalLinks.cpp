#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"

#include <QDesktopServices>

bool NVQTQWebEnginePageWithExternalLinks::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                                  bool /*isMainFrame*/) {
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        QDesktopServices::openUrl(url);
        return false;
    }
    return true;
}
