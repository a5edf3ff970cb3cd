#include "store/NVBZBasicBazaar.h"

#include "store/NVBZAccount.h"
#include "store/NVBZAccountManager.h"
#include "store/NVBZBackendApi.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZKeychainAccountPersistor.h"
#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZServiceInstance.h"
#include "store/NVBZTokenNotifierImpl.h"
#include "store/NVBZUserCache.h"
#include "store/NVBZUserImpl.h"
#include "store/NVBZWebsiteLinksImpl.h"

namespace {

std::shared_ptr<NVBZKeychainAccountPersistor> makePersistor(NVBZBazaarService& service, const std::string& clientId)
{
    auto persistor =
        std::make_shared<NVBZKeychainAccountPersistor>(service.GetCurrentWebsiteURLString(), QString::fromStdString(clientId));
    persistor->RegisterAccountLoadingBlockForType(NVBZBazaarService::kAccountType, [](const QString& data) {
        return new NVBZAccount(NVBZBazaarService::kAccountType, data);
    });
    return persistor;
}

}  // namespace

// Members release in reverse order: the links and the user before the services they use.
struct NVBZBasicBazaar::BazaarImpl {
    BazaarImpl(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo, NVBZ::Environment environment);

    std::shared_ptr<NVBZBazaarService> service;
    std::shared_ptr<NVBZServiceInstance> serviceInstance;
    std::shared_ptr<NVBZAccountManager> accountManager;
    std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer;
    std::shared_ptr<NVBZBackendApi> api;
    std::shared_ptr<NVBZTokenNotifierImpl> tokenNotifier;
    std::shared_ptr<NVBZUserImpl> user;
    std::shared_ptr<NVBZWebsiteLinksImpl> websiteLinks;
};

NVBZBasicBazaar::BazaarImpl::BazaarImpl(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo,
                                        NVBZ::Environment environment)
{
    replyServer = std::make_shared<NVBZOAuthExternalReplyServer>();
    tokenNotifier = std::make_shared<NVBZTokenNotifierImpl>(replyServer);
    service = std::make_shared<NVBZBazaarService>(appInfo, clientInfo, replyServer);
    service->SetCurrentEnvironment(environment);

    accountManager = std::make_shared<NVBZAccountManager>(makePersistor(*service, clientInfo.clientId));
    NVBZAccount* stored = accountManager->GetFirstAccountOfType(NVBZBazaarService::kAccountType);
    const QVariantMap tokenMap = stored != nullptr ? stored->GetTokenMap() : QVariantMap();

    serviceInstance = std::make_shared<NVBZServiceInstance>(tokenMap, service);
    api = std::make_shared<NVBZBackendApi>(serviceInstance);
    auto cache = std::make_unique<NVBZUserCache>(clientInfo.dataPath);
    user = std::make_shared<NVBZUserImpl>(service, serviceInstance, accountManager, api, std::move(cache));
    websiteLinks = std::make_shared<NVBZWebsiteLinksImpl>(serviceInstance, accountManager, appInfo);

    for (const std::string& legacyId : clientInfo.legacyClientIds) {
        NVBZAccountManager legacy(makePersistor(*service, legacyId));
        while (NVBZAccount* account = legacy.GetFirstAccountOfType(NVBZBazaarService::kAccountType)) {
            // A failed delete keeps the account listed: drop it from this run's list anyway.
            if (!legacy.RemoveAccount(account))
                break;
            delete account;
        }
    }
}

NVBZBasicBazaar::NVBZBasicBazaar(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo,
                                 NVBZ::Environment environment)
    : impl(std::make_unique<BazaarImpl>(appInfo, clientInfo, environment))
{
}

NVBZBasicBazaar::~NVBZBasicBazaar() = default;

std::shared_ptr<NVBZUser> NVBZBasicBazaar::user() const
{
    return impl->user;
}

std::shared_ptr<NVBZTokenNotifier> NVBZBasicBazaar::tokens() const
{
    return impl->tokenNotifier;
}

std::shared_ptr<NVBZWebApi> NVBZBasicBazaar::api() const
{
    return impl->api;
}

std::shared_ptr<NVBZWebsiteLinks> NVBZBasicBazaar::website() const
{
    return impl->websiteLinks;
}
