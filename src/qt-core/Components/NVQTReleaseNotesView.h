// The update dialog's release-notes view: a rich-text page fetched from a local file or over
// https, whose links open outside the dialog (the system's handler).
// Threads: GUI thread only.
#pragma once

#include <QTextBrowser>
#include <QUrl>

class NVQTSWUpdateDownloader;

class NVQTReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit NVQTReleaseNotesView(QWidget* parent);

    void load(const QUrl& url);
    QUrl url() const { return mUrl; }

signals:
    void loadFinished(bool ok);

private:
    QUrl mUrl;
    NVQTSWUpdateDownloader* mDownloader = nullptr;
};
