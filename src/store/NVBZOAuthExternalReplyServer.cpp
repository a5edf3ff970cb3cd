#include "store/NVBZOAuthExternalReplyServer.h"

#include "portable-core/log/DebugPrint.h"
#include "store/NVBZLogRedaction.h"
#include "store/NVBZOAuthReplyHandler.h"

#include <QMap>
#include <QUrlQuery>

NPL_DBG_MODULE("Store");

NVBZOAuthExternalReplyServer::NVBZOAuthExternalReplyServer(QObject* parent)
    : NVBZOAuthReplyServer(parent)
{
}

bool NVBZOAuthExternalReplyServer::handleMessage(const QString& query)
{
    QMap<QString, QString> items;
    for (const auto& [key, value] : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
        items.insert(key, value);
    const auto state = items.constFind(QStringLiteral("state"));
    if (state == items.constEnd()) {
        NPL_WRN("OAuth response missing state parameter: %s",
                NVBZLogRedaction::redactQuery(query).constData());
        return false;
    }
    NVBZOAuthReplyHandler* handler = findReplyHandler(*state);
    if (handler == nullptr) {
        NPL_WRN("OAuth response unexpected: %s", NVBZLogRedaction::redactQuery(query).constData());
        return false;
    }
    emit handler->verificationReceived(items);
    emit handler->finished(true);
    return true;
}
