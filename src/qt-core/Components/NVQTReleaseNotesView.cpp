/*
 * Shows release notes from either of two sources: a local file is read at once, anything else goes
 * through a downloader whose signals deliver the text later. Both ways end in loadFinished.
 */
#include "qt-core/Components/NVQTReleaseNotesView.h"

#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSWUpdateDownloader.h"

#include <QDesktopServices>
#include <QFile>

NPL_DBG_MODULE("NVQTReleaseNotesView");

NVQTReleaseNotesView::NVQTReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);  // a clicked link never navigates the view
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& link) { QDesktopServices::openUrl(link); });
}

void NVQTReleaseNotesView::load(const QUrl& url) {
    mUrl = url;
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        const bool ok = file.open(QIODevice::ReadOnly);
        setHtml(ok ? QString::fromUtf8(file.readAll()) : QString());
        // For a local file the signal fires before load() returns, so receivers must be connected
        // beforehand.
        emit loadFinished(ok);
        return;
    }
    // Created on first need and kept, so repeated loads do not connect the handlers twice.
    if (!mDownloader) {
        mDownloader = new NVQTSWUpdateDownloader(this);
        connect(mDownloader, &NVQTSWUpdateDownloader::fileDownloaded, this, [this](QString, QByteArray body) {
            setHtml(QString::fromUtf8(body));
            emit loadFinished(true);
        });
        connect(mDownloader, &NVQTSWUpdateDownloader::fileDownloadFailed, this,
                [this](QString, QNetworkReply::NetworkError) { emit loadFinished(false); });
    }
    mDownloader->startDownload("Release Notes", url);
}
