#include "store/NVBZOAuthReplyServer.h"

#include "store/NVBZOAuthReplyHandler.h"

#include <QPointer>

NVBZOAuthReplyServer::NVBZOAuthReplyServer(QObject* parent) : QObject(parent) {}

NVBZOAuthReplyHandler* NVBZOAuthReplyServer::subscribe(O2* authenticator)
{
    if (auto found = handlers.find(authenticator); found != handlers.end()) {
        delete found->second;
        handlers.erase(found);
    }
    auto* handler = new NVBZOAuthReplyHandler(this);
    // Removes only this handler: a login started again meanwhile keeps its new one.
    connect(
        handler, &NVBZOAuthReplyHandler::finished, this,
        [this, authenticator, handler = QPointer<NVBZOAuthReplyHandler>(handler)](bool) {
            auto found = handlers.find(authenticator);
            if (handler && found != handlers.end() && found->second == handler.data()) {
                handler->deleteLater();
                handlers.erase(found);
            }
        },
        Qt::QueuedConnection);
    handlers.emplace(authenticator, handler);
    return handler;
}

void NVBZOAuthReplyServer::unsubscribe(O2* authenticator)
{
    removeHandler(authenticator);
}

void NVBZOAuthReplyServer::removeHandler(O2* authenticator)
{
    auto found = handlers.find(authenticator);
    if (found == handlers.end())
        return;
    found->second->deleteLater();
    handlers.erase(found);
}

NVBZOAuthReplyHandler* NVBZOAuthReplyServer::findReplyHandler(const QString& state) const
{
    for (const auto& [authenticator, handler] : handlers)
        if (handler->expectedState == state)
            return handler;
    return nullptr;
}
