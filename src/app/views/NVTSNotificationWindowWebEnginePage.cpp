/*
 * Turns the decision on each requested navigation into the answer Qt WebEngine expects: true loads
 * the URL in the window, false drops it. Both hosts are read once, at construction, so a later
 * change of the preference reaches an existing page only through the setters.
 */
#include "app/views/NVTSNotificationWindowWebEnginePage.h"

#include "app/views/NVTSNotificationNavigation.h"
#include "portable-core/log/DebugPrint.h"

#include <QDesktopServices>
#include <QWebEngineSettings>

NPL_DBG_MODULE("NVTSNotificationWindowWebEnginePage");

NVTSNotificationWindowWebEnginePage::NVTSNotificationWindowWebEnginePage(QObject* parent)
    : QWebEnginePage(parent),
      mHost(NVTSNotificationNavigation::notificationHost()),
      mContentHost(NVTSNotificationNavigation::contentHost()) {
    // A remote page gets no reach into local files.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool NVTSNotificationWindowWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                                  bool isMainFrame) {
    switch (NVTSNotificationNavigation::decide(url, QStringList{mHost, mContentHost})) {
    case NVTSNotificationNavigation::NavigateInside: return true;
    // An embedded frame that points to another host also lands here; it is not the main frame, so
    // it is dropped without opening the browser.
    case NVTSNotificationNavigation::OpenExternally:
        // Only a user's click leaves the window; a page cannot push the browser open by itself.
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            if (mOpener) mOpener(url);
            else QDesktopServices::openUrl(url);
        }
        // False even after the link was opened outside, so the window stays on its current page.
        return false;
    case NVTSNotificationNavigation::Refuse:
    default:
        NPL_WRN("Refused navigation to %s", url.toString().toUtf8().constData());
        return false;
    }
}
