#pragma once
// The store user over the service instance's OAuth link, the keychain account, the REST API's
// profile and the user cache. Signed in means: a cached profile with an id and a linked service.
// Every continuation runs with this object as context, so it is dropped with it.
//
// Threads: the GUI thread.

#include "store/NVBZUser.h"

#include <QFuture>
#include <QImage>

#include <memory>
#include <string>

class NVBZAccountManager;
class NVBZBackendApi;
class NVBZBazaarService;
class NVBZServiceInstance;
class NVBZUserCache;

class NVBZUserImpl : public NVBZUser {
    Q_OBJECT

public:
    // With a linked service (tokens restored at start-up) the cache is loaded and the profile
    // refreshed, without a login signal.
    NVBZUserImpl(std::shared_ptr<NVBZBazaarService> service, std::shared_ptr<NVBZServiceInstance> serviceInstance,
                 std::shared_ptr<NVBZAccountManager> accountManager, std::shared_ptr<NVBZBackendApi> api,
                 std::unique_ptr<NVBZUserCache> userCache);
    ~NVBZUserImpl() override;

    bool isLoggedIn() const override;
    void login(const std::string& loginContext) override;
    void logout() override;
    void createAccount() override;
    QString displayName() const override;
    QPixmap avatar(const QSize& size) const override;

private slots:
    void onLinkingSucceeded();
    void onLinkingFailed();
    void onUnlinked();
    void onTokenChanged();

private:
    void removeAccount();
    // False when the token names no account (no "email" claim): nothing is stored.
    bool saveAccount();
    QFuture<void> updateUserInfo();
    QFuture<void> updateAvatarImage();
    QFuture<QImage> downloadAvatarImage(const std::string& url);

    std::shared_ptr<NVBZBazaarService> service;
    std::shared_ptr<NVBZServiceInstance> serviceInstance;
    std::shared_ptr<NVBZAccountManager> accountManager;
    std::shared_ptr<NVBZBackendApi> api;
    std::unique_ptr<NVBZUserCache> userCache;
    std::string loginContext;
};
