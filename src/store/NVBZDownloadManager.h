// The store client's single front for file downloads: joins the file downloader (bytes of
// named transfers) and the download history (one entry per download, the finished ones kept
// in "history.json"). One unique id names both the transfer and the entry of a download.
// Every change of the list is announced by one of the five download signals, except removals
// and cleaning, which emit historyChanged.
//
// Threads: the GUI thread only (created there; the downloader's replies deliver there).
#pragma once

#include "store/NVBZDownloadCommon.h"
#include "store/NVBZDownloadHistory.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class NVBZFileDownloader;
class QUrl;

class NVBZDownloadManager : public QObject {
    Q_OBJECT
public:
    // Files go to the download folder; "history.json" lives in the history folder (an empty
    // one keeps the history in memory only). Loads the history at once.
    NVBZDownloadManager(const QString& downloadFolder, const QString& historyFolder, QObject* parent = nullptr);
    // A transfer still in flight ends without any signal.
    ~NVBZDownloadManager() override;

    // Resets (or appends) the entry of the id to Init with the given data, then starts the
    // transfer unless one of that id is already downloading; emits downloadStarted.
    void startDownload(const QUrl& url, const QString& uniqueId, NVBZDownloadCommon::SupportedFileTypes fileType,
                       const QString& name, const QVariant& extra);
    // Forwards to the downloader; the entry changes when the downloader reports the abort.
    void abortDownload(const QString& uniqueId);
    // Progress of the current batch in percent (0 to 100), or -1 when there is none.
    int downloadProgress() const;
    std::optional<NVBZDownloadHistory::Entry> downloadEntry(const QString& uniqueId) const;
    const std::vector<NVBZDownloadHistory::Entry>& downloadHistory() const;
    // Removes the entry whatever its status; historyChanged when one was removed.
    void removeEntry(const QString& uniqueId);
    // Removes the finished entries; historyChanged when any was removed.
    void cleanHistory();
    // Marks the finished entries so that the file no longer holds them; no signal.
    void scheduleCleanHistory();
    // In dynamic mode a finished entry is hidden and earlier generations are dropped.
    void setDynamicMode(bool dynamic) { dynamicMode = dynamic; }

signals:
    void downloadStarted(QString uniqueId);
    void downloadFailed(QString uniqueId, QString error);
    void downloadAborted(QString uniqueId);
    void downloadFinished(QString uniqueId, QString filePath);
    void downloadProgressChanged(QString uniqueId);
    void historyChanged();

private:
    void onStarted(const QString& id);
    void onProgress(const QString& id);
    void onFinished(const QString& id, const QString& filePath);
    void onFailed(const QString& id, const QString& error);
    void onAborted(const QString& id);
    // Sets the final status (hidden in dynamic mode) and saves; false when the id is unknown.
    bool finishEntry(const QString& id, NVBZDownloadCommon::DownloadStatus status);

    NVBZFileDownloader* downloader = nullptr;
    NVBZDownloadHistory* history = nullptr;
    bool dynamicMode = false;
};
