/*
 * Downloads files in two requests. A HEAD probe learns the size and date on the server;
 * probeFinished then decides whether the local file is complete, can be continued or has to start
 * from zero, and doDownload opens it and sends the GET. The body passes through readBody, progress
 * and bodyFinished, and finishDownload emits the closing signal and drops the task. Reply handlers
 * share ownership of their task and ask isCurrent first whether they still count. bodyFinished
 * stamps the file with the server's date, by which a later probe recognises a part it can
 * continue.
 */
#include "store/NVBZFileDownloader.h"

#include "portable-core/log/DebugPrint.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <chrono>

NPL_DBG_MODULE("Store");

namespace {

const char* const kNoReply = "Network reply failed to be created (QNetworkAccessManager internal error)";
const char* const kCannotOpen = "Cannot open local file for download";
const char* const kCannotWrite = "Cannot write local file for download";
constexpr std::chrono::milliseconds kPublishInterval{500};
// 4 * 2^20 bytes, 4 MiB: the limit for unread body data in a reply.
constexpr qint64 kReadBufferBytes = qint64{4} << 20;

QString httpErrorText(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return QStringLiteral("Http error (%1) : %2").arg(status).arg(reply->errorString());
}

// The first byte position of a "bytes first-last/size" range, or -1.
qint64 contentRangeStart(const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes "))
        return -1;
    const int dash = text.indexOf('-');
    if (dash < 0)
        return -1;
    bool ok = false;
    const qint64 start = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? start : -1;
}

}  // namespace

NVBZFileDownloader::NVBZFileDownloader(const QString& folder, QObject* parent)
    : QObject(parent), network(new QNetworkAccessManager(this)), folder(folder)
{
    // Replies delete themselves after finishing, so no code here deletes one, and a task must
    // forget its reply in the finished handler.
    network->setAutoDeleteReplies(true);
}

NVBZFileDownloader::~NVBZFileDownloader()
{
    // Replies go with the network manager; none of them may reach a handler any more.
    for (const auto& task : tasks)
        if (task->reply != nullptr)
            task->reply->disconnect(this);
    tasks.clear();
}

void NVBZFileDownloader::download(const QUrl& url, const QString& id)
{
    // Refuses during the GET alone; a task still probing is replaced by the new one.
    if (const auto task = findTask(id); task && task->state == NVBZDownloadCommon::Downloading)
        return;
    removeTask(id);
    addTask(url, id);
    startDownload(id);
}

void NVBZFileDownloader::abort(const QString& id)
{
    const auto task = findTask(id);
    if (!task || task->state != NVBZDownloadCommon::Downloading || task->reply == nullptr)
        return;
    // Set before abort(), which can emit finished() at once and so run bodyFinished inside the
    // call; acceptResponse reads this state to let the transfer end rather than start again.
    task->state = NVBZDownloadCommon::Aborted;
    task->reply->abort();
}

std::optional<NVBZFileDownloader::Details> NVBZFileDownloader::details(const QString& id) const
{
    const auto task = findTask(id);
    if (!task)
        return std::nullopt;
    return Details{task->bytesReceived, task->bytesTotal, task->speed};
}

bool NVBZFileDownloader::isDownloading(const QString& id) const
{
    const auto task = findTask(id);
    return task && task->reply != nullptr;
}

std::shared_ptr<NVBZFileDownloader::Task> NVBZFileDownloader::findTask(const QString& id) const
{
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t->id == id; });
    return it == tasks.end() ? nullptr : *it;
}

bool NVBZFileDownloader::isCurrent(const std::shared_ptr<Task>& task, QNetworkReply* reply) const
{
    // The reply test turns away a request the task has replaced, the list test a task that was
    // removed or replaced under its id.
    return task->reply == reply && findTask(task->id) == task;
}

void NVBZFileDownloader::addTask(const QUrl& url, const QString& id)
{
    QString name = url.fileName(QUrl::FullyDecoded);
    // A URL ending in a slash has no file name. The random one is new each time, so a later
    // download does not find the file to continue it.
    if (name.isEmpty())
        name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto task = std::make_shared<Task>();
    task->id = id;
    task->file.setFileName(folder + QLatin1Char('/') + name);
    task->request.setUrl(url);
    task->request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    tasks.push_back(std::move(task));
}

void NVBZFileDownloader::removeTask(const QString& id)
{
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t->id == id; });
    if (it == tasks.end())
        return;
    const std::shared_ptr<Task> task = *it;
    tasks.erase(it);
    // A probe still in flight is superseded: it must never drive a newer task of the id.
    if (QNetworkReply* reply = std::exchange(task->reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void NVBZFileDownloader::startDownload(const QString& id)
{
    const auto task = findTask(id);
    if (!task)
        return;
    emit downloadStarted(id);
    QNetworkReply* reply = network->head(task->request);
    if (reply == nullptr) {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = QString::fromLatin1(kNoReply);
        finishDownload(id);
        return;
    }
    task->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, task, reply] { probeFinished(task, reply); });
}

void NVBZFileDownloader::probeFinished(const std::shared_ptr<Task>& task, QNetworkReply* reply)
{
    if (!isCurrent(task, reply))
        return;
    // Forgotten here so that removeTask, called from finishDownload, does not abort a reply that
    // has ended.
    task->reply = nullptr;
    const QString id = task->id;
    // A server may refuse HEAD and still serve GET, so the file is fetched whole, with size and
    // date unknown.
    if (reply->error() == QNetworkReply::ContentAccessDenied) {
        task->bytesTotal = 0;
        task->lastModified = QDateTime();
        doDownload(id, false);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = httpErrorText(reply);
        finishDownload(id);
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    task->bytesTotal = length.isValid() ? length.toULongLong() : 0;
    task->lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    const QFileInfo local(task->file.fileName());
    const uint64_t localSize = local.exists() ? static_cast<uint64_t>(local.size()) : 0;
    const QDateTime localTime = local.exists() ? local.lastModified() : QDateTime();
    // Equal dates tie the local bytes to the server's present version. With 1000 bytes on the
    // server, a matching file of 300 is continued, one of 1000 is complete without a GET, and one
    // of 1200 starts from zero, as does a missing file or an unknown size.
    const bool resume = task->lastModified.isValid() && localTime.isValid() && task->lastModified == localTime &&
                        task->bytesTotal != 0 && localSize <= task->bytesTotal;
    if (resume && localSize == task->bytesTotal) {
        task->state = NVBZDownloadCommon::Completed;
        task->bytesReceived = static_cast<int64_t>(localSize);
        finishDownload(id);
        return;
    }
    doDownload(id, resume);
}

void NVBZFileDownloader::doDownload(const QString& id, bool resume)
{
    const auto task = findTask(id);
    if (!task)
        return;
    task->offset = 0;
    task->lastSampleBytes = 0;
    task->lastSampleTime = NVBZClock::steadyNow();
    task->speed = 0;
    task->responseChecked = false;
    if (task->file.isOpen())
        task->file.close();
    // Append keeps the part and writes at its end; Truncate empties the file, so the offset below
    // becomes 0.
    const QIODevice::OpenMode mode = resume ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!task->file.open(mode)) {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = QString::fromLatin1(kCannotOpen);
        finishDownload(id);
        return;
    }
    // The opened file's size is where the GET begins: 300 bytes ask for "bytes=300-". Counting the
    // samples from there too keeps the old bytes out of the speed.
    task->offset = task->lastSampleBytes = task->bytesReceived = task->file.size();
    task->resumed = task->offset != 0;
    if (task->resumed)
        task->request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(task->offset).toLatin1());
    else
        task->request.setRawHeader("Range", QByteArray());  // removes a range of an earlier attempt
    QNetworkReply* reply = network->get(task->request);
    if (reply == nullptr) {
        task->file.close();
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = QString::fromLatin1(kNoReply);
        finishDownload(id);
        return;
    }
    // A bounded read buffer lets the network layer wait for the disk instead of holding the
    // rest of the body in memory.
    reply->setReadBufferSize(kReadBufferBytes);
    // From here on abort() takes effect and download() refuses the id.
    task->state = NVBZDownloadCommon::Downloading;
    task->reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, task, reply] { readBody(task, reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, task, reply](qint64, qint64 total) {
        progress(task, reply, task->bytesReceived - task->offset, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, task, reply] { bodyFinished(task, reply); });
}

// Looks once at the GET's answer. A range is kept only when the server answers 206 from the
// file's end with the probe's Last-Modified; a 200 carries the whole file, which then replaces
// the partial one; any other answer to a range starts again from zero. False when the reply
// was dropped for a new GET.
bool NVBZFileDownloader::acceptResponse(const std::shared_ptr<Task>& task, QNetworkReply* reply)
{
    // Asked by the three handlers of the GET, so whichever signal comes first settles the answer
    // before a byte is written. Without a range there is nothing to settle.
    if (task->responseChecked || !task->resumed)
        return true;
    // An aborted transfer ends as aborted; one without any answer ends with its network error.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (task->state == NVBZDownloadCommon::Aborted || !statusAttribute.isValid())
        return true;
    task->responseChecked = true;
    const int status = statusAttribute.toInt();
    const QDateTime modified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    // Both must fit: another offset would leave a gap or overlap, and another date would join two
    // versions of the file.
    if (status == 206 && contentRangeStart(reply->rawHeader("Content-Range")) == task->offset &&
        modified.isValid() && modified == task->lastModified)
        return true;
    if (status == 200) {
        NPL_INF("[BZ] the server sent the whole file instead of a range: starting from zero");
        // The file is open for appending, so after the cut the next write lands at 0.
        task->file.resize(0);
        task->offset = task->lastSampleBytes = task->bytesReceived = 0;
        return true;
    }
    NPL_INF("[BZ] the server did not continue the file (status %d): starting from zero", status);
    // Detached before abort(), so that its finished() does not end the task. The restart truncates
    // the file and sends no range, hence the new reply is not checked and this cannot repeat.
    task->reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    task->file.close();
    doDownload(task->id, false);
    return false;
}

void NVBZFileDownloader::readBody(const std::shared_ptr<Task>& task, QNetworkReply* reply)
{
    if (!isCurrent(task, reply) || !acceptResponse(task, reply))
        return;
    const QByteArray bytes = reply->readAll();
    if (task->writeFailed || !task->file.isOpen())
        return;
    if (task->file.write(bytes) != bytes.size()) {
        // Noted before abort(), whose finished() may run bodyFinished at once and should find a
        // write error, not a user's abort.
        task->writeFailed = true;
        reply->abort();
        return;
    }
    // The network layer spaces its own progress signals; the bytes written count at once.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Bytes of this answer so far plus the new ones; progress() adds the offset again. With offset
    // 300, 500 received and 100 new: 500 - 300 + 100 = 300, stored as 600.
    progress(task, reply, task->bytesReceived - task->offset + bytes.size(), length.isValid() ? length.toLongLong() : -1);
}

void NVBZFileDownloader::progress(const std::shared_ptr<Task>& task, QNetworkReply* reply, qint64 received,
                                  qint64 total)
{
    if (!isCurrent(task, reply) || !acceptResponse(task, reply))
        return;
    task->bytesReceived = received + task->offset;
    if (task->bytesTotal == 0) {
        if (total == 0)
            return;
        if (total > 0)
            task->bytesTotal = static_cast<uint64_t>(total);  // an unknown length (-1) stays 0
    }
    const auto now = NVBZClock::steadyNow();
    // Limits signals and speed samples to one per interval, and keeps the divisor below at 500 or
    // more. bytesReceived is already current by then.
    if (now <= task->lastSampleTime + kPublishInterval)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - task->lastSampleTime).count();
    const int64_t delta = task->bytesReceived - task->lastSampleBytes;
    // Example: 250000 bytes in 500 ms give 500000 bytes per second.
    task->speed = delta > 0 ? delta * 1000 / elapsed : 0;
    task->lastSampleBytes = task->bytesReceived;
    task->lastSampleTime = now;
    emit downloadProgressChanged(task->id);
}

void NVBZFileDownloader::bodyFinished(const std::shared_ptr<Task>& task, QNetworkReply* reply)
{
    if (!isCurrent(task, reply) || !acceptResponse(task, reply))
        return;
    task->reply = nullptr;
    bool truncated = false;
    if (task->file.isOpen()) {
        const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
        if (!task->writeFailed && task->file.write(rest) != rest.size())
            task->writeFailed = true;
        // Shows write errors held back by buffering, and has to precede setFileTime, since a later
        // write would change the date again.
        if (!task->file.flush())
            task->writeFailed = true;
        // The network layer may end a body cut by the server without an error (seen when it
        // resends the request on the closed connection): the part stays for a resume.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        // Content-Length counts encoded bytes while the file holds decoded ones, so just plain
        // bodies are compared. With offset 300 and length 700 the file must reach 1000; at 900 it
        // is truncated.
        if (!task->writeFailed && reply->error() == QNetworkReply::NoError && length.isValid() &&
            (encoding.isEmpty() || encoding == "identity"))
            truncated = task->file.size() < task->offset + length.toLongLong();
        // Also done for a failed or aborted part, which is what makes it resumable.
        if (task->lastModified.isValid())
            task->file.setFileTime(task->lastModified, QFileDevice::FileModificationTime);
        task->file.close();
    }
    // Asked first, because the abort after a failed write leaves OperationCanceledError and would
    // otherwise count as a user's abort.
    if (task->writeFailed) {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = QString::fromLatin1(kCannotWrite);
    } else if (truncated) {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = QStringLiteral("Http error (%1) : %2")
                              .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                              .arg(QStringLiteral("Connection closed before the whole file arrived"));
    } else if (reply->error() == QNetworkReply::NoError) {
        task->state = NVBZDownloadCommon::Completed;
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        task->state = NVBZDownloadCommon::Aborted;
    } else {
        task->state = NVBZDownloadCommon::Failed;
        task->errorText = httpErrorText(reply);
    }
    finishDownload(task->id);
}

void NVBZFileDownloader::finishDownload(const QString& id)
{
    const auto task = findTask(id);
    if (!task)
        return;
    // Signals go out while the task is still listed, so a receiver can read details() for the id.
    // A state that is not final emits nothing.
    switch (task->state) {
    case NVBZDownloadCommon::Failed:
        NPL_WRN("[BZ] download failed: %s", qPrintable(task->errorText));
        emit downloadFailed(id, task->errorText);
        break;
    case NVBZDownloadCommon::Completed:
        emit downloadFinished(id, QFileInfo(task->file.fileName()).absoluteFilePath());
        break;
    case NVBZDownloadCommon::Aborted:
        emit downloadAborted(id);
        break;
    default:
        break;
    }
    // A receiver may have started a new transfer of the id: only this task leaves the list.
    if (findTask(id) == task)
        removeTask(id);
}
