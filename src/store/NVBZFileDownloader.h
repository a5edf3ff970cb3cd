// Moves the bytes of store downloads: one named transfer per id, each writing one file into
// the download folder. A HEAD probe learns the size and modification time first; a partial
// file that carries the server's modification time is continued with a "Range" request (kept
// only when the server answers 206 from the file's end with the same Last-Modified), and a
// complete one is reported without fetching. The body goes to the file as it arrives.
//
// Threads: the GUI thread (the network replies deliver there). No locks.
#pragma once

#include "store/NVBZClock.h"
#include "store/NVBZDownloadCommon.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class NVBZFileDownloader : public QObject {
    Q_OBJECT
public:
    struct Task {
        QString id;
        QFile file;
        NVBZDownloadCommon::DownloadStatus state = NVBZDownloadCommon::Init;
        QString errorText;
        int64_t offset = 0;        // the part on disk when the GET was sent
        uint64_t bytesTotal = 0;   // 0 while unknown
        QDateTime lastModified;    // the server's, from the probe; invalid when none
        NVBZClock::SteadyTime lastSampleTime{};
        int64_t lastSampleBytes = 0;
        int64_t bytesReceived = 0; // offset included
        int64_t speed = 0;         // bytes per second over the last publication interval
        QNetworkRequest request;
        QNetworkReply* reply = nullptr;  // not owned; the running probe or GET
        bool resumed = false;            // the running GET asked for a range
        bool responseChecked = false;    // the GET's status and headers were looked at
        bool writeFailed = false;
    };
    struct Details {
        int64_t bytesReceived = 0;
        uint64_t bytesTotal = 0;
        int64_t speed = 0;
    };

    NVBZFileDownloader(const QString& folder, QObject* parent = nullptr);
    ~NVBZFileDownloader() override;

    // Starts the transfer of the URL under the id, unless a transfer of that id is in its
    // downloading state; an older transfer of the id (its probe included) is dropped.
    void download(const QUrl& url, const QString& id);
    // Aborts a transfer in its downloading state; nothing happens while its probe runs.
    void abort(const QString& id);
    std::optional<Details> details(const QString& id) const;
    bool isDownloading(const QString& id) const;
    std::shared_ptr<Task> findTask(const QString& id) const;

signals:
    void downloadStarted(QString id);
    void downloadAborted(QString id);
    void downloadFinished(QString id, QString filePath);
    void downloadFailed(QString id, QString error);
    void downloadProgressChanged(QString id);

private:
    void addTask(const QUrl& url, const QString& id);
    void removeTask(const QString& id);
    void startDownload(const QString& id);
    void doDownload(const QString& id, bool resume);
    void finishDownload(const QString& id);

    void probeFinished(const std::shared_ptr<Task>& task, QNetworkReply* reply);
    void readBody(const std::shared_ptr<Task>& task, QNetworkReply* reply);
    void progress(const std::shared_ptr<Task>& task, QNetworkReply* reply, qint64 received, qint64 total);
    void bodyFinished(const std::shared_ptr<Task>& task, QNetworkReply* reply);
    bool acceptResponse(const std::shared_ptr<Task>& task, QNetworkReply* reply);
    bool isCurrent(const std::shared_ptr<Task>& task, QNetworkReply* reply) const;

    QNetworkAccessManager* network;
    QString folder;
    std::vector<std::shared_ptr<Task>> tasks;
};
