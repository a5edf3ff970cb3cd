#pragma once
// The website links of the store client over its service instance (environment, token check)
// and the keychain account (the token for the auto-login address).
//
// Threads: the GUI thread.

#include "store/NVBZAppInfo.h"
#include "store/NVBZWebsiteLinks.h"

#include <memory>

class NVBZAccountManager;
class NVBZServiceInstance;

class NVBZWebsiteLinksImpl : public NVBZWebsiteLinks {
public:
    // The locale for "utm_term" is read here, once.
    NVBZWebsiteLinksImpl(std::shared_ptr<NVBZServiceInstance> serviceInstance,
                         std::shared_ptr<NVBZAccountManager> accountManager, const NVBZ::AppInfo& appInfo);

    QFuture<QUrl> commonUrl(LinkType type) const override;
    QFuture<QUrl> productUrl(const QString& productId) const override;
    QFuture<QUrl> buildUrl(const QString& path, const QUrlQuery& query) const override;

    // The query followed by utm_source, utm_campaign, utm_medium, utm_term, utm_source_platform.
    QUrlQuery buildUTMQuery(const QUrlQuery& query) const;

private:
    std::shared_ptr<NVBZServiceInstance> serviceInstance;
    std::shared_ptr<NVBZAccountManager> accountManager;
    QString utmSource;
    QString utmCampaign;
    QString utmMedium;
    QString utmTerm;
    QString utmSourcePlatform;
};
