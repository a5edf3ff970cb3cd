/*
 * Recognises the OAuth answer among application URLs and passes its query to the reply server.
 */
#include "store/NVBZTokenNotifierImpl.h"

#include "store/NVBZOAuthExternalReplyServer.h"

NVBZTokenNotifierImpl::NVBZTokenNotifierImpl(std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer)
    : replyServer(std::move(replyServer))
{
}

bool NVBZTokenNotifierImpl::isAuthMessage(const QUrl& url) const
{
    static const QUrl reference(QStringLiteral("app://bazaar/auth"), QUrl::TolerantMode);
    return url.isValid() && url.matches(reference, QUrl::RemoveScheme | QUrl::RemoveQuery);
}

bool NVBZTokenNotifierImpl::handleAuthMessage(const QUrl& url)
{
    if (!isAuthMessage(url))
        return false;
    return replyServer->handleMessage(url.query());
}
