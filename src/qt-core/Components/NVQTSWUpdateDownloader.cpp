/*
 * Runs an HTTP GET and reports its end by signal under the caller's task name. The network
 * manager's finished signal leads to onFileDownloaded, which sorts the reply into a body or an
 * error code. stopDownload takes the same route, because aborting a reply makes it finish.
 * mRunningReply marks the transfer in progress, while the name and address of the latest start
 * stay in members for signals and logs.
 */
#include "qt-core/Components/NVQTSWUpdateDownloader.h"

#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTUserAgent.h"

#include <QNetworkRequest>
#include <QStringList>

NPL_DBG_MODULE("NVQTSWUpdateDownloader");

NVQTSWUpdateDownloader::NVQTSWUpdateDownloader(QObject* parent) : QObject(parent) {
    qRegisterMetaType<QNetworkReply*>();
    qRegisterMetaType<QList<QSslError>>();
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // The manager deletes a reply after its finished signal, so no handler here frees one and no
    // pointer to it may be kept.
    mNetworkAccessManager.setAutoDeleteReplies(true);
    NVQTSafeConnect::SafeConnect(&mNetworkAccessManager, &QNetworkAccessManager::finished, this,
                                 &NVQTSWUpdateDownloader::onFileDownloaded);
    NVQTSafeConnect::SafeConnect(&mNetworkAccessManager, &QNetworkAccessManager::sslErrors, this,
                                 &NVQTSWUpdateDownloader::onSSLErrors);
}

NVQTSWUpdateDownloader::~NVQTSWUpdateDownloader() { stopDownload(); }

void NVQTSWUpdateDownloader::startDownload(const QString& taskName, const QUrl& url) {
    // Stopped before the members change: the old transfer's failure then goes out under the old
    // task name, not the new one.
    stopDownload();
    mTaskName = taskName;
    mURL = url;
    NVQT_LOG("Download task name: %s, file URL: %s", qPrintable(mTaskName), qPrintable(mURL.toString()));

    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http; that ends in an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoFlags(0x1D)));
    request.setTransferTimeout(mTransferTimeoutMs);
    mRunningReply = mNetworkAccessManager.get(request);
    NVQTSafeConnect::SafeConnect(mRunningReply, &QNetworkReply::downloadProgress, this,
                                 &NVQTSWUpdateDownloader::onDownloadProgress);
}

void NVQTSWUpdateDownloader::stopDownload() {
    if (!mRunningReply) return;
    NVQT_LOG("Download task name: %s, file URL: %s, is finished: %d", qPrintable(mTaskName),
             qPrintable(mURL.toString()), mRunningReply->isFinished() ? 1 : 0);
    // A copy, since onFileDownloaded clears mRunningReply during the abort.
    QNetworkReply* reply = mRunningReply;
    reply->abort();  // completes an unfinished reply through onFileDownloaded
    mRunningReply = nullptr;
}

void NVQTSWUpdateDownloader::onFileDownloaded(QNetworkReply* pReply) {
    if (pReply && mRunningReply && pReply != mRunningReply) return;  // a stale reply
    // Cleared before any signal, so that a receiver calling stopDownload finds nothing to abort.
    mRunningReply = nullptr;
    if (!pReply) {
        emit fileDownloadFailed(mTaskName, QNetworkReply::ContentNotFoundError);
        return;
    }
    // An HTTP status such as 404 counts as an error here, and so does an abort.
    const QNetworkReply::NetworkError error = pReply->error();
    if (error != QNetworkReply::NoError) {
        const QByteArray body = pReply->readAll();
        const int httpCode = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        NVQT_LOG("%s failed with code %d (http code: %d) (error: %s) (text: %s)", qPrintable(mTaskName), int(error),
                 httpCode, qPrintable(pReply->errorString()), body.isEmpty() ? "empty" : body.constData());
        emit fileDownloadFailed(mTaskName, error);
        return;
    }
    if (!pReply->isFinished()) {
        emit fileDownloadFailed(mTaskName, QNetworkReply::ContentNotFoundError);
        return;
    }
    // A successful but empty answer is a failure, so fileDownloaded carries at least one byte.
    if (pReply->size() <= 0) {
        NVQT_LOG("%s failed with empty reply", qPrintable(mTaskName));
        emit fileDownloadFailed(mTaskName, QNetworkReply::ContentNotFoundError);
        return;
    }
    const QByteArray body = pReply->readAll();
    if (body.isEmpty()) {
        emit fileDownloadFailed(mTaskName, QNetworkReply::ContentNotFoundError);
        return;
    }
    emit fileDownloaded(mTaskName, body);
}

// Only logs. Nothing here calls ignoreSslErrors, so the reply then fails and onFileDownloaded
// reports it.
void NVQTSWUpdateDownloader::onSSLErrors(QNetworkReply* /*reply*/, const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& error : errors) texts << error.errorString();
    NVQT_LOG("%s got an ssl error %s", qPrintable(mTaskName), qPrintable(texts.join(", ")));
}

// totalBytes is -1 while the size is unknown.
void NVQTSWUpdateDownloader::onDownloadProgress(qlonglong bytesReceived, qlonglong totalBytes) {
    emit currentDownloadProgress(mTaskName, bytesReceived, totalBytes);
}

void NVQTSWUpdateDownloader::resetCaches() {
    NVQT_LOG("Download task name: %s, file URL: %s, is resetting caches", qPrintable(mTaskName),
             qPrintable(mURL.toString()));
    mNetworkAccessManager.clearConnectionCache();
}
