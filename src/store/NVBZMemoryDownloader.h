// Fetches small resources (an avatar picture) into memory under a caller-chosen name and
// reports the bytes, or an error text, in one signal.
//
// Threads: the GUI thread; the replies answer on it.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

class NVBZMemoryDownloader : public QObject {
    Q_OBJECT

public:
    explicit NVBZMemoryDownloader(QObject* parent);
    ~NVBZMemoryDownloader() override;

    bool isDownloading(const QString& uniqueId) const;
    // Starts a GET unless a download of that name is under way (then nothing happens).
    void download(const QUrl& url, const QString& uniqueId);

signals:
    void downloadStarted(const QString& uniqueId);
    // error is empty on success; an HTTP error still delivers the bytes received.
    void downloadFinished(const QString& uniqueId, const QByteArray& data, const QString& error = QString());

private:
    struct Download {
        QString uniqueId;
        QByteArray data;
        QBuffer buffer;
    };

    QNetworkAccessManager* networkAccessManager;
    QHash<QString, std::shared_ptr<Download>> downloads;
};
