// Fetches one named file at a time (the update feed, the installer package) into memory.
// Threads: GUI thread only; receivers of fileDownloadFailed may be called from inside
// startDownload or stopDownload (the abort completes the running reply at once).
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

class NVQTSWUpdateDownloader : public QObject {
    Q_OBJECT
public:
    // A stalled transfer ends with OperationCanceledError after this long without data.
    static constexpr int kDefaultTransferTimeoutMs = 60000;

    explicit NVQTSWUpdateDownloader(QObject* parent);
    ~NVQTSWUpdateDownloader() override;

    void startDownload(const QString& taskName, const QUrl& url);
    void stopDownload();
    void resetCaches();

    void setTransferTimeout(int milliseconds) { mTransferTimeoutMs = milliseconds; }

signals:
    void fileDownloaded(QString taskName, QByteArray fileBuf);
    void fileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError);
    void currentDownloadProgress(QString taskName, qlonglong bytesReceived, qlonglong bytesTotal);

private slots:
    void onFileDownloaded(QNetworkReply* pReply);
    void onSSLErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onDownloadProgress(qlonglong bytesReceived, qlonglong totalBytes);

private:
    QNetworkAccessManager mNetworkAccessManager;
    QString mTaskName;
    QUrl mURL;
    QNetworkReply* mRunningReply = nullptr;
    int mTransferTimeoutMs = kDefaultTransferTimeoutMs;
};
