#include "store/NVBZAuthenticator.h"

#include "portable-core/log/DebugPrint.h"
#include "store/NVBZOAuthReplyHandler.h"
#include "store/NVBZOAuthReplyServer.h"

#include <QCryptographicHash>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <array>

NPL_DBG_MODULE("Store");

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A random (version 4) UUID's 32 lower-case hexadecimal digits, from the system's
// cryptographic generator.
QString newState()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::Id128);
}

// 32 random bytes from the system's cryptographic generator as base64url: 43 characters.
QByteArray newCodeVerifier()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toBase64(kBase64Url);
}

}  // namespace

NVBZAuthenticator::NVBZAuthenticator(QObject* parent, QNetworkAccessManager* manager,
                                     O0AbstractStore* store)
    : O2(parent, manager, store)
{
}

NVBZAuthenticator::~NVBZAuthenticator()
{
    if (replyServer)
        replyServer->unsubscribe(this);
    replyServer.reset();
}

QByteArray NVBZAuthenticator::codeChallenge(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

void NVBZAuthenticator::link()
{
    setUseExternalWebInterceptor(true);
    if (linked()) {
        emit linkingSucceeded();
        return;
    }
    if (!replyServer) {
        emit linkingFailed();
        return;
    }
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());
    setRefreshToken(QString());
    setExpires(0);

    const GrantFlow flow = grantFlow();
    if (flow == GrantFlowResourceOwnerPasswordCredentials || flow == GrantFlowDevice) {
        NPL_WRN("Unimplemented code.");
        return;
    }
    if (flow != GrantFlowAuthorizationCode && flow != GrantFlowImplicit)
        return;

    const QString state = newState();
    NVBZOAuthReplyHandler* handler = replyServer->subscribe(this);
    handler->expectedState = state;
    connect(handler, &NVBZOAuthReplyHandler::verificationReceived, this, &O2::onVerificationReceived);
    connect(handler, &NVBZOAuthReplyHandler::finished, this, &O2::serverHasClosed);

    const QString policy = localhostPolicy();
    setRedirectUri(policy.contains(QLatin1String("%1")) ? policy.arg(localPort()) : policy);

    setScope(scope().replace(QLatin1Char(' '), QLatin1Char('+')));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"),
                       flow == GrantFlowAuthorizationCode ? QStringLiteral("code") : QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("client_id"), clientId());
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri());
    query.addQueryItem(QStringLiteral("scope"), scope());
    query.addQueryItem(QStringLiteral("state"), state);
    if (!apiKey().isEmpty())
        query.addQueryItem(QStringLiteral("api_key"), apiKey());
    if (flow == GrantFlowAuthorizationCode && grantFlowExtension() == GrantFlowExtensionPkce) {
        const QByteArray verifier = newCodeVerifier();
        setCodeVerifier(QString::fromLatin1(verifier));
        query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge(verifier)));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    }
    const QVariantMap extra = extraRequestParams();
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        query.addQueryItem(it.key(), it.value().toString());

    QUrl url(requestUrl());
    url.setQuery(query);
    emit openBrowser(url);
}

void NVBZAuthenticator::onRefreshError(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    NPL_WRN("O2::onRefreshError: %s", name != nullptr ? name : "unknown");
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        mTimedReplies.remove(reply);
    emit refreshFinished(error);
}
