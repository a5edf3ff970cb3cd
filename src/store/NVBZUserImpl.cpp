/*
 * Ties the signed-in state together: the service instance holds the tokens, the user cache the
 * profile and picture, the account manager the stored account. A sign-in goes from
 * linkingSucceeded through a check of the account to fetching the profile and avatar, then saving,
 * then the caller's signal. For a sign-out the instance is asked to unlink, and account and cache
 * are removed when its unlinked signal arrives. The asynchronous steps are QFuture chains bound to
 * this object, so they run on its thread and not after its destruction.
 */
#include "store/NVBZUserImpl.h"

#include "portable-core/log/DebugPrint.h"
#include "store/NVBZAccount.h"
#include "store/NVBZAccountManager.h"
#include "store/NVBZAvatar.h"
#include "store/NVBZBackendApi.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZMemoryDownloader.h"
#include "store/NVBZServiceInstance.h"
#include "store/NVBZUserCache.h"

#include <QFutureWatcher>
#include <QUrl>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <tuple>

NPL_DBG_MODULE("Store");

namespace {

constexpr int kMinimumAvatarWidth = 64;

}  // namespace

NVBZUserImpl::NVBZUserImpl(std::shared_ptr<NVBZBazaarService> service,
                           std::shared_ptr<NVBZServiceInstance> serviceInstance,
                           std::shared_ptr<NVBZAccountManager> accountManager, std::shared_ptr<NVBZBackendApi> api,
                           std::unique_ptr<NVBZUserCache> userCache)
    : service(std::move(service)), serviceInstance(std::move(serviceInstance)),
      accountManager(std::move(accountManager)), api(std::move(api)), userCache(std::move(userCache))
{
    NVBZServiceInstance* instance = this->serviceInstance.get();
    connect(instance, &NVBZServiceInstance::linkingSucceeded, this, &NVBZUserImpl::onLinkingSucceeded);
    connect(instance, &NVBZServiceInstance::linkingFailed, this, &NVBZUserImpl::onLinkingFailed);
    connect(instance, &NVBZServiceInstance::unlinked, this, &NVBZUserImpl::onUnlinked);
    connect(instance, &NVBZServiceInstance::tokenChanged, this, &NVBZUserImpl::onTokenChanged);
    if (instance->linked()) {
        NPL_INF("[BZ] load cached user data");
        // A usable cached profile makes isLoggedIn true and the name available before the server
        // answers. The future of the update is dropped: if the request fails, the cached data
        // stays and userDataChanged is not sent.
        this->userCache->loadCache();
        updateUserInfo();
    }
}

NVBZUserImpl::~NVBZUserImpl() = default;

bool NVBZUserImpl::isLoggedIn() const
{
    // Both are needed: in a first sign-in the token arrives before the profile, so the id is still
    // empty and the answer stays false until getUserInfo has delivered.
    return !userCache->user.id.empty() && serviceInstance->linked();
}

void NVBZUserImpl::login(const std::string& context)
{
    if (isLoggedIn()) {
        NPL_INF("[BZ] already logged in");
        return;
    }
    NPL_INF("[BZ] start login flow");
    loginContext = context;
    serviceInstance->linkWithLogin();
}

void NVBZUserImpl::logout()
{
    if (isLoggedIn())
        serviceInstance->unlink();
}

void NVBZUserImpl::createAccount()
{
    if (isLoggedIn()) {
        NPL_INF("[BZ] already logged in");
        return;
    }
    NPL_INF("[BZ] start account creation flow");
    serviceInstance->linkWithRegistration();
}

QString NVBZUserImpl::displayName() const
{
    // One substitution of both, so a "%2" inside the first name stays as it is.
    return QStringLiteral("%1 %2").arg(QString::fromStdString(userCache->user.first_name),
                                       QString::fromStdString(userCache->user.last_name));
}

QPixmap NVBZUserImpl::avatar(const QSize& size) const
{
    if (!isLoggedIn())
        return QPixmap();
    if (userCache->avatarImage.isNull())
        return NVBZ::makeCircle(
            NVBZ::createAvatarPlaceholder(userCache->user.first_name, userCache->user.default_avatar_color, size));
    const QImage scaled = userCache->avatarImage.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return NVBZ::makeCircle(QPixmap::fromImage(scaled));
}

void NVBZUserImpl::onLinkingSucceeded()
{
    // An account without an e-mail address cannot be kept in the keychain: the next start would
    // sign the user out without a word. The sign-in fails now instead.
    NVBZAccount probe(NVBZBazaarService::kAccountType);
    // Filled only to see whether the token map yields an account id; the probe is not handed to
    // the account manager.
    service->UpdateAccountWithOAuthResponse(&probe, serviceInstance->tokenMap);
    if (probe.accountID.isEmpty()) {
        NPL_WRN("[BZ] Attempt to store invalid user account");
        serviceInstance->unlink();
        emit loginFailed(loginContext);
        return;
    }
    // Listeners see a fixed order: userDataChanged from updateUserInfo, then, once the account is
    // saved, loginSucceeded. A std::exception from the fetch ends in the handler below, which
    // drops the tokens again.
    updateUserInfo()
        .then(this,
              [this] {
                  NPL_INF("[BZ] user logged in");
                  saveAccount();
                  emit loginSucceeded(loginContext);
              })
        .onFailed(this, [this](const std::exception& error) {
            NPL_ERR("[BZ] Failed to retrieve user info on login: %s", error.what());
            serviceInstance->unlink();
            emit loginFailed(loginContext);
        });
}

void NVBZUserImpl::onLinkingFailed()
{
    NPL_WRN("[BZ] user login failed");
    removeAccount();
    emit loginFailed(loginContext);
}

void NVBZUserImpl::onUnlinked()
{
    NPL_INF("[BZ] user logged out");
    removeAccount();
    userCache->clear();
    userCache->saveCache();
    // A signed-out user's name and e-mail address do not stay on disk.
    std::error_code ignored;
    // saveCache leaves the disk alone while the id is empty, as it is after clear(), so both files
    // are removed by path. The error_code overload keeps a failure here from stopping loggedOut.
    std::filesystem::remove(userCache->userFilePath(), ignored);
    std::filesystem::remove(userCache->avatarFilePath(), ignored);
    emit loggedOut();
}

void NVBZUserImpl::onTokenChanged()
{
    NPL_INF("[BZ] user token refreshed");
    // The stored account seeds the token map at the next start, so it has to follow each refresh.
    saveAccount();
}

void NVBZUserImpl::removeAccount()
{
    NVBZAccount* account = accountManager->GetFirstAccountOfType(NVBZBazaarService::kAccountType);
    if (account == nullptr)
        return;
    // A failed delete keeps the account listed (and owned by the list) for the next attempt.
    if (accountManager->RemoveAccount(account))
        delete account;
}

bool NVBZUserImpl::saveAccount()
{
    NVBZAccount* account = accountManager->GetFirstAccountOfType(NVBZBazaarService::kAccountType);
    // Tells who owns the account: a listed one stays with the manager, a new one without an id is
    // freed here.
    const bool created = account == nullptr;
    if (created)
        account = new NVBZAccount(NVBZBazaarService::kAccountType);
    service->UpdateAccountWithOAuthResponse(account, serviceInstance->tokenMap);
    if (account->accountID.isEmpty()) {
        NPL_WRN("[BZ] Attempt to store invalid user account");
        if (created)
            delete account;
        return false;
    }
    accountManager->SaveAccount(account);
    return true;
}

QFuture<void> NVBZUserImpl::updateUserInfo()
{
    return api->getUserInfo()
        .then(this,
              [this](const NVBZ::UserInfo& info) {
                  userCache->user = info;
                  // The inner future is returned and unwrapped so that the save below waits for
                  // the avatar; without unwrap() the cache would be written while the download
                  // still runs.
                  return updateAvatarImage();
              })
        .unwrap()
        .then(this, [this] {
            userCache->saveCache();
            emit userDataChanged();
        });
}

QFuture<void> NVBZUserImpl::updateAvatarImage()
{
    // A copy is sorted, so the profile keeps its own order. The smallest width of at least 64
    // wins: 256, 32 and 128 become 32, 128, 256, and 128 is taken. With 32 alone the avatar is
    // removed and avatar() draws the placeholder.
    std::vector<NVBZ::AvatarResolution> offered = userCache->user.avatar_resolutions;
    std::sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
        return a.resolution.width < b.resolution.width;
    });
    const auto chosen = std::find_if(offered.begin(), offered.end(), [](const auto& picture) {
        return picture.resolution.width >= kMinimumAvatarWidth;
    });
    if (chosen == offered.end()) {
        userCache->removeAvatar();
        return QtFuture::makeReadyFuture();
    }
    if (chosen->asset_cdn == userCache->avatarUrl) {
        NPL_INF("[BZ] Bypass avatar download (already cached)");
        return QtFuture::makeReadyFuture();
    }
    // Copied because chosen points into the local vector, which is gone when the download
    // finishes.
    const std::string url = chosen->asset_cdn;
    return downloadAvatarImage(url).then(this, [this, url](const QImage& image) {
        // removeAvatar also clears the address, so a failed download is tried again at the next
        // update.
        if (image.isNull())
            userCache->removeAvatar();
        else
            userCache->setAvatar(url, image);
    });
}

// Exceptions thrown while checking or decoding the picture become a null image, so a broken
// picture does not fail the sign-in waiting on updateUserInfo.
QFuture<QImage> NVBZUserImpl::downloadAvatarImage(const std::string& url)
{
    auto* downloader = new NVBZMemoryDownloader(this);
    // In place before the download starts, so an error reported at once is received too; the
    // future is cancelled when the downloader goes first.
    auto finished = QtFuture::connect(downloader, &NVBZMemoryDownloader::downloadFinished);
    downloader->download(QUrl(QString::fromStdString(url)), QStringLiteral("Avatar"));
    return finished
        .then(this,
              [](const std::tuple<QString, QByteArray, QString>& result) {
                  const auto& [name, data, error] = result;
                  if (!error.isEmpty())
                      throw std::runtime_error(error.toStdString());
                  if (data.isEmpty())
                      throw std::runtime_error("image empty");
                  QImage image;
                  if (!image.loadFromData(data))
                      throw std::runtime_error("image failed to load from data");
                  return image;
              })
        .onFailed(this,
                  [](const std::exception& error) {
                      NPL_WRN("[BZ] Failed to download avatar: %s", error.what());
                      return QImage();
                  })
        .onFailed(this,
                  [] {
                      NPL_WRN("[BZ] Failed to download avatar with unknown error");
                      return QImage();
                  })
        .then(this, [downloader](const QImage& image) {
            // Reached after success and failure alike, since both handlers return an image.
            // Deletion is deferred because this step may still run inside the downloader's own
            // signal.
            downloader->deleteLater();
            return image;
        });
}
