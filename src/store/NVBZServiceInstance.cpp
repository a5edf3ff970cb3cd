/*
 * Wires the OAuth client, the host check and the request queue around one network manager and one
 * token map, and turns the client's signals into the instance's own. A login runs from the host
 * check to the client's link() and the browser; its result comes back through linkedChanged or
 * linkingFailed. The linked state is read from the access token each time instead of being kept in
 * a flag.
 */
#include "store/NVBZServiceInstance.h"

#include "oauth2/O2.h"
#include "portable-core/log/DebugPrint.h"
#include "store/NVBZHostLookup.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZService.h"

#include <QDesktopServices>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

NPL_DBG_MODULE("Store");

NVBZServiceInstance::NVBZServiceInstance(const QVariantMap& initialTokenMap, std::shared_ptr<NVBZService> service)
    : service(std::move(service)), networkAccessManager(new QNetworkAccessManager(this)), tokenMap(initialTokenMap)
{
    // The parameter has been moved from by now, hence this->service. The client gets the address
    // of tokenMap, which the initialiser list has already filled with the stored entries.
    authenticator = this->service->BuildO2(&tokenMap, networkAccessManager, this);
    // Queued, so onLinkedStateChanged runs from the event loop after the client's current call has
    // returned, and reads the token as it stands then.
    connect(authenticator, &O0BaseAuth::linkedChanged, this, &NVBZServiceInstance::onLinkedStateChanged,
            Qt::QueuedConnection);
    connect(authenticator, &O0BaseAuth::linkingFailed, this, &NVBZServiceInstance::onLinkingFailed);
    connect(authenticator, &O2::refreshFinished, this, &NVBZServiceInstance::onRefreshFinished);
    connect(authenticator, &O0BaseAuth::openBrowser, this, &NVBZServiceInstance::onOpenBrowser);
    hostLookup = new NVBZHostLookup(QUrl(this->service->GetCurrentOAuthRequestURLString()), this);
    requestor = this->service->BuildRequestor(networkAccessManager, authenticator, this);
}

NVBZServiceInstance::~NVBZServiceInstance()
{
    // The queue, the host check and the OAuth client go before the token map and the manager
    // they use.
    delete requestor;
    requestor = nullptr;
    delete hostLookup;
    hostLookup = nullptr;
    // Left to the QObject base destructor, the client would outlive tokenMap, since members are
    // destroyed before the base class deletes its children.
    delete authenticator;
    authenticator = nullptr;
}

bool NVBZServiceInstance::linked() const
{
    return !authenticator->token().isEmpty();
}

void NVBZServiceInstance::linkWithLogin()
{
    doLink(service->GetCurrentOAuthRequestURLString(), false);
}

void NVBZServiceInstance::linkWithRegistration()
{
    doLink(service->GetCreateAccountRequestURLString(), true);
}

void NVBZServiceInstance::doLink(const QString& endpoint, bool registration)
{
    // One authorisation per start: a second "state" would invalidate the first.
    if (linkStarting)
        return;
    linkStarting = true;
    // Both outcomes clear linkStarting; if one did not, later logins would end at the check above.
    hostLookup->exec()
        .then(this,
              [this, endpoint, registration] {
                  linkStarting = false;
                  NPL_INF("[BZ] starting OAuth...");
                  // Drops the tokens on the client directly, so no logout request is sent here,
                  // unlike in unlink() of this class.
                  if (registration)
                      authenticator->unlink();
                  authenticator->setRequestUrl(endpoint);
                  authenticator->link();
              })
        .onFailed(this, [this] {
            linkStarting = false;
            NPL_WRN("[BZ] linking aborted (network unreachable)");
            emit linkingFailed();
        });
}

void NVBZServiceInstance::unlink()
{
    if (linked()) {
        QNetworkRequest request{QUrl(service->GetLogoutRequestURLString())};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Every value fully percent-encoded ("+" too, which a form reader takes for a blank).
        const QByteArray body = "client_id=" + QUrl::toPercentEncoding(authenticator->clientId()) +
                                "&refresh_token=" + QUrl::toPercentEncoding(authenticator->refreshToken());
        // Body and request come before the local unlink below, which drops the refresh token they
        // carry. The outcome is not awaited; the reply just deletes itself when finished.
        QNetworkReply* reply = networkAccessManager->post(request, body);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    authenticator->unlink();
}

void NVBZServiceInstance::onLinkedStateChanged()
{
    if (linked()) {
        NPL_INF("[BZ] service linked");
        emit linkingSucceeded();
    } else {
        NPL_INF("[BZ] service unlinked");
        emit unlinked();
    }
}

void NVBZServiceInstance::onLinkingFailed()
{
    NPL_ERR("[BZ] service linking failed");
    emit linkingFailed();
}

void NVBZServiceInstance::onRefreshFinished(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError) {
        NPL_INF("[BZ] service token refreshed");
        emit tokenChanged();
        return;
    }
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    NPL_ERR("[BZ] service token refresh failed with (%d) '%s'", int(error), name != nullptr ? name : "");
    // Qt reports HTTP status 400 as this error, the status with which an OAuth server refuses a
    // refresh token. Other errors, such as a timeout, leave the tokens in place.
    if (error == QNetworkReply::ProtocolInvalidOperationError) {
        NPL_INF("[BZ] refresh token is expected to be invalid");
        unlink();
    }
}

void NVBZServiceInstance::onOpenBrowser(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
