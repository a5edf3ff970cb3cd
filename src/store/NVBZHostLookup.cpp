#include "store/NVBZHostLookup.h"

#include <QHostInfo>
#include <QTimer>

#include <stdexcept>

namespace {
constexpr int kTimeLimitMs = 15000;
}

NVBZHostLookup::NVBZHostLookup(const QUrl& url, QObject* parent)
    : QObject(parent), url(url), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &NVBZHostLookup::abort);
}

NVBZHostLookup::~NVBZHostLookup()
{
    if (timer->isActive() || !promises.empty())
        abort();
}

QFuture<void> NVBZHostLookup::exec()
{
    if (!timer->isActive()) {
        lookupId = QHostInfo::lookupHost(url.host(QUrl::FullyDecoded), this, &NVBZHostLookup::onHostLookupFinished);
        timer->start(kTimeLimitMs);
    }
    promises.emplace_back();
    QPromise<void>& promise = promises.back();
    promise.start();
    return promise.future();
}

void NVBZHostLookup::onHostLookupFinished(const QHostInfo& info)
{
    timer->stop();
    lookupId = -1;
    finish(info.error() == QHostInfo::NoError);
}

void NVBZHostLookup::abort()
{
    if (timer->isActive())
        timer->stop();
    if (lookupId != -1) {
        QHostInfo::abortHostLookup(lookupId);
        lookupId = -1;
    }
    finish(false);
}

void NVBZHostLookup::finish(bool success)
{
    std::vector<QPromise<void>> taken = std::move(promises);
    promises.clear();
    for (QPromise<void>& promise : taken) {
        if (!success)
            promise.setException(std::make_exception_ptr(std::runtime_error("Host not available")));
        promise.finish();
    }
}
