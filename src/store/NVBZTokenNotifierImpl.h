#pragma once
// The token notifier over the external reply server. GUI thread.

#include "store/NVBZTokenNotifier.h"

#include <memory>

class NVBZOAuthExternalReplyServer;

class NVBZTokenNotifierImpl : public NVBZTokenNotifier {
public:
    explicit NVBZTokenNotifierImpl(std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer);

    bool isAuthMessage(const QUrl& url) const override;
    bool handleAuthMessage(const QUrl& url) override;

private:
    std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer;
};
