// The notification window's page: navigations follow NVTSNotificationNavigation (inside, in
// the browser, or refused); a redirect is a navigation like any other. Threads: GUI thread only.
#pragma once

#include <QWebEnginePage>

#include <functional>

class NVTSNotificationWindowWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit NVTSNotificationWindowWebEnginePage(QObject* parent);

    // The notification host (the redirector's, by default) and the content host it redirects to.
    void setNotificationHost(const QString& host) { mHost = host; }
    const QString& notificationHost() const { return mHost; }
    void setContentHost(const QString& host) { mContentHost = host; }
    const QString& contentHost() const { return mContentHost; }
    // Opens a link outside; tests intercept it.
    void setExternalOpener(std::function<void(const QUrl&)> opener) { mOpener = std::move(opener); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QString mHost;
    QString mContentHost;
    std::function<void(const QUrl&)> mOpener;
};
