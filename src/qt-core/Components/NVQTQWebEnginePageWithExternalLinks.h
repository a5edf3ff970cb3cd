// A web page whose clicked links open with the system's handler instead of navigating the page
// (release notes, message texts). Only web and mail links are handed on: the page's text comes
// from outside, and a link to a local file or another program's scheme is not opened.
// Threads: GUI thread only.
#pragma once

#include <QWebEnginePage>

class NVQTQWebEnginePageWithExternalLinks : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
