/*
 * Pairs a transfer with a history entry of the same id. Calls go down to the downloader, and its
 * signals come back to private handlers that take a copy of the entry, change it, write it back to
 * the history and then tell the outside. The entry is therefore up to date before a finished,
 * failed, aborted or progress signal leaves. A handler whose id has no entry changes nothing and
 * emits nothing.
 */
#include "store/NVBZDownloadManager.h"

#include "store/NVBZFileDownloader.h"

#include <QUrl>

#include <algorithm>

using NVBZDownloadCommon::isFinished;

NVBZDownloadManager::NVBZDownloadManager(const QString& downloadFolder, const QString& historyFolder,
                                         QObject* parent)
    : QObject(parent),
      downloader(new NVBZFileDownloader(downloadFolder, nullptr)),
      history(new NVBZDownloadHistory(historyFolder))
{
    connect(downloader, &NVBZFileDownloader::downloadStarted, this, &NVBZDownloadManager::onStarted);
    connect(downloader, &NVBZFileDownloader::downloadProgressChanged, this, &NVBZDownloadManager::onProgress);
    connect(downloader, &NVBZFileDownloader::downloadFinished, this, &NVBZDownloadManager::onFinished);
    connect(downloader, &NVBZFileDownloader::downloadFailed, this, &NVBZDownloadManager::onFailed);
    connect(downloader, &NVBZFileDownloader::downloadAborted, this, &NVBZDownloadManager::onAborted);
}

NVBZDownloadManager::~NVBZDownloadManager()
{
    // Cut off first: the handlers use the history, which is deleted before the downloader.
    downloader->disconnect(this);
    delete history;
    delete downloader;
}

void NVBZDownloadManager::startDownload(const QUrl& url, const QString& uniqueId,
                                        NVBZDownloadCommon::SupportedFileTypes fileType, const QString& name,
                                        const QVariant& extra)
{
    NVBZDownloadHistory::Entry entry;
    entry.id = uniqueId;
    entry.name = name;
    entry.type = fileType;
    entry.extra = extra;
    entry.status = NVBZDownloadCommon::Init;
    // The entry has to exist before download() runs, because the downloader emits its started
    // signal, and possibly a failure, inside that call, and the handlers ignore an unknown id.
    history->updateEntry(entry, true);
    downloader->download(url, uniqueId);
    emit downloadStarted(uniqueId);
}

void NVBZDownloadManager::abortDownload(const QString& uniqueId)
{
    downloader->abort(uniqueId);
}

int NVBZDownloadManager::downloadProgress() const
{
    const int current = history->generation();
    if (history->history().empty())
        return -1;
    uint64_t total = 0;
    uint64_t done = 0;
    for (const auto& entry : history->history()) {
        if (entry.generation != current)
            continue;
        total += entry.bytesTotal;
        // A finished entry counts in full. Example: one finished with 200 bytes and one at 100 of
        // 300 give 300 * 100 / 500 = 60. A negative count becomes 0, as the unsigned cast would
        // turn it into a huge one.
        done += isFinished(entry.status) ? entry.bytesTotal : static_cast<uint64_t>(std::max<int64_t>(entry.bytesReceived, 0));
    }
    if (total == 0)
        return -1;
    // Capped because an entry of unknown size adds received bytes but nothing to the total.
    return static_cast<int>(std::min<uint64_t>(done * 100 / total, 100));
}

std::optional<NVBZDownloadHistory::Entry> NVBZDownloadManager::downloadEntry(const QString& uniqueId) const
{
    return history->entry(uniqueId);
}

const std::vector<NVBZDownloadHistory::Entry>& NVBZDownloadManager::downloadHistory() const
{
    return history->history();
}

void NVBZDownloadManager::removeEntry(const QString& uniqueId)
{
    if (history->removeEntry(uniqueId))
        emit historyChanged();
}

void NVBZDownloadManager::cleanHistory()
{
    if (history->removeEntries([](const NVBZDownloadHistory::Entry& e) { return isFinished(e.status); }))
        emit historyChanged();
}

void NVBZDownloadManager::scheduleCleanHistory()
{
    history->markToRemove(
        [](const NVBZDownloadHistory::Entry& e) { return isFinished(e.status) && !e.markedToRemove; });
}

void NVBZDownloadManager::onStarted(const QString& id)
{
    auto entry = history->entry(id);
    if (!entry)
        return;
    entry->status = NVBZDownloadCommon::Downloading;
    history->updateEntry(*entry, true);
}

void NVBZDownloadManager::onProgress(const QString& id)
{
    auto entry = history->entry(id);
    if (!entry)
        return;
    // The signal carries just the id, so the numbers are fetched from the downloader's task.
    const auto details = downloader->details(id);
    if (!details)
        return;
    entry->bytesReceived = details->bytesReceived;
    entry->bytesTotal = details->bytesTotal;
    entry->speed = details->speed;
    history->updateEntry(*entry, false);
    emit downloadProgressChanged(id);
}

// Common end of the three final handlers. An entry removed while its transfer ran is not brought
// back: the false result also keeps the caller from emitting.
bool NVBZDownloadManager::finishEntry(const QString& id, NVBZDownloadCommon::DownloadStatus status)
{
    auto entry = history->entry(id);
    if (!entry)
        return false;
    entry->status = status;
    if (dynamicMode)
        entry->hidden = true;
    history->updateEntry(*entry, true);
    // Comes after the update, so that the history already holds the final status of this entry.
    if (dynamicMode)
        history->purgeFinishedGenerations();
    return true;
}

void NVBZDownloadManager::onFinished(const QString& id, const QString& filePath)
{
    if (finishEntry(id, NVBZDownloadCommon::Completed))
        emit downloadFinished(id, filePath);
}

void NVBZDownloadManager::onFailed(const QString& id, const QString& error)
{
    if (finishEntry(id, NVBZDownloadCommon::Failed))
        emit downloadFailed(id, error);
}

void NVBZDownloadManager::onAborted(const QString& id)
{
    if (finishEntry(id, NVBZDownloadCommon::Aborted))
        emit downloadAborted(id);
}
