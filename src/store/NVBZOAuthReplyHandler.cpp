#include "store/NVBZOAuthReplyHandler.h"

#include "portable-core/log/DebugPrint.h"

#include <QTimer>

NPL_DBG_MODULE("Store");

namespace {
constexpr int kExpiryMs = 600000;
}

NVBZOAuthReplyHandler::NVBZOAuthReplyHandler(QObject* parent)
    : QObject(parent), mExpiryTimer(new QTimer(this))
{
    mExpiryTimer->setSingleShot(true);
    connect(mExpiryTimer, &QTimer::timeout, this, &NVBZOAuthReplyHandler::onExpired);
    mExpiryTimer->start(kExpiryMs);
}

void NVBZOAuthReplyHandler::setTimeout(std::chrono::milliseconds timeout)
{
    if (timeout.count() > 0)
        mExpiryTimer->start(static_cast<int>(std::min<qint64>(timeout.count(), INT32_MAX)));
}

void NVBZOAuthReplyHandler::onExpired()
{
    NPL_INF("OAuth request expired");
    emit finished(false);
}
