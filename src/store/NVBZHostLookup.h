// Can the host of an address be resolved right now? One system lookup at a time, shared by
// every caller that asks while it runs; 15 s at most.
//
// Threads: the GUI thread; the system lookup answers on it.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <vector>

class QHostInfo;
class QTimer;

class NVBZHostLookup : public QObject {
    Q_OBJECT

public:
    NVBZHostLookup(const QUrl& url, QObject* parent);
    // Ends a running lookup as failed, so no future is left waiting.
    ~NVBZHostLookup() override;

public slots:
    // Finishes when the lookup succeeded; fails with std::runtime_error "Host not available"
    // otherwise. A call while a lookup runs joins it.
    QFuture<void> exec();
    // Ends the running lookup as failed.
    void abort();

private slots:
    void onHostLookupFinished(const QHostInfo& info);

private:
    void finish(bool success);

    QUrl url;
    int lookupId = -1;
    QTimer* timer;
    std::vector<QPromise<void>> promises;
};
