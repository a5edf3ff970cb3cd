#include "store/NVBZMemoryDownloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

NVBZMemoryDownloader::NVBZMemoryDownloader(QObject* parent)
    : QObject(parent), networkAccessManager(new QNetworkAccessManager(this))
{
    networkAccessManager->setAutoDeleteReplies(true);
}

NVBZMemoryDownloader::~NVBZMemoryDownloader() = default;

bool NVBZMemoryDownloader::isDownloading(const QString& uniqueId) const
{
    return downloads.contains(uniqueId);
}

void NVBZMemoryDownloader::download(const QUrl& url, const QString& uniqueId)
{
    if (downloads.contains(uniqueId))
        return;
    auto record = std::make_shared<Download>();
    record->uniqueId = uniqueId;
    downloads.insert(uniqueId, record);
    emit downloadStarted(uniqueId);

    record->buffer.setBuffer(&record->data);
    if (!record->buffer.open(QIODevice::WriteOnly)) {
        emit downloadFinished(uniqueId, QByteArray(), QStringLiteral("Failed to open a buffer for the download)"));
        downloads.remove(uniqueId);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = networkAccessManager->get(request);
    if (reply == nullptr) {
        emit downloadFinished(uniqueId, QByteArray(),
                              QStringLiteral("Network reply failed to be created (QNetworkAccessManager internal error)"));
        downloads.remove(uniqueId);
        return;
    }
    connect(reply, &QNetworkReply::readyRead, this, [record, reply] { record->buffer.write(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, record, reply] {
        QString error;
        if (reply->error() != QNetworkReply::NoError) {
            error = QStringLiteral("Http error (%1) : %2")
                        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                        .arg(reply->errorString());
        } else {
            record->buffer.write(reply->readAll());
            record->buffer.close();
        }
        const QByteArray data = record->data;
        // Removed before the signal, so a receiver may download the same name again at once.
        downloads.remove(record->uniqueId);
        emit downloadFinished(record->uniqueId, data, error);
    });
}
