#include "oauth2/O2.h"

#include "stand-in-log/StandInLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

STANDIN_LOG_MODULE("O2");

namespace {

constexpr int kReplyTimeoutMs = 60000;

QByteArray errorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? QByteArray(name) : QByteArray::number(error);
}

}  // namespace

O2::O2(QObject* parent, QNetworkAccessManager* manager, O0AbstractStore* store)
    : O0BaseAuth(parent, store), mManager(manager)
{
    if (mManager == nullptr)
        mManager = new QNetworkAccessManager(this);
}

O2::~O2() = default;

QString O2::refreshToken()
{
    return readValue("refreshtoken");
}

void O2::setRefreshToken(const QString& value)
{
    writeValue("refreshtoken", value);
}

qint64 O2::expires()
{
    return readValue("expires").toLongLong();
}

void O2::setExpires(qint64 value)
{
    writeValue("expires", QString::number(value));
}

QString O2::code()
{
    return readValue("code");
}

void O2::setCode(const QString& value)
{
    writeValue("code", value);
}

void O2::link()
{
    if (linked()) {
        emit linkingSucceeded();
        return;
    }
    STANDIN_WRN("no answer channel for a login: a subclass must start it");
    emit linkingFailed();
}

void O2::unlink()
{
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());
    setRefreshToken(QString());
    setExpires(0);
    setCode(QString());
}

QNetworkReply* O2::postForm(const QString& url, const QList<QPair<QString, QString>>& items)
{
    QByteArray body;
    for (const auto& [key, value] : items) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kReplyTimeoutMs);
    QNetworkReply* reply = mManager->post(request, body);
    mTimedReplies.add(reply);
    return reply;
}

void O2::onVerificationReceived(QMap<QString, QString> response)
{
    if (response.contains(QStringLiteral("error"))) {
        STANDIN_WRN("authorisation refused: %s", qPrintable(response.value(QStringLiteral("error"))));
        emit linkingFailed();
        return;
    }
    if (mGrantFlow == GrantFlowImplicit) {
        const QString accessToken = response.value(QStringLiteral("access_token"));
        if (accessToken.isEmpty()) {
            STANDIN_WRN("implicit answer without an access token");
            emit linkingFailed();
            return;
        }
        setToken(accessToken);
        const qint64 expiresIn = response.value(QStringLiteral("expires_in")).toLongLong();
        setExpires(expiresIn > 0 ? QDateTime::currentSecsSinceEpoch() + expiresIn : 0);
        setLinked(true);
        emit linkingSucceeded();
        return;
    }
    if (mGrantFlow != GrantFlowAuthorizationCode) {
        STANDIN_WRN("verification for an unsupported grant flow %d", int(mGrantFlow));
        emit linkingFailed();
        return;
    }
    const QString authCode = response.value(QStringLiteral("code"));
    if (authCode.isEmpty()) {
        STANDIN_WRN("authorisation answer without a code");
        emit linkingFailed();
        return;
    }
    setCode(authCode);
    QList<QPair<QString, QString>> items{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), authCode},
        {QStringLiteral("redirect_uri"), mRedirectUri},
        {QStringLiteral("client_id"), clientId()},
    };
    if (!clientSecret().isEmpty())
        items.append({QStringLiteral("client_secret"), clientSecret()});
    if (mGrantFlowExtension == GrantFlowExtensionPkce && !mCodeVerifier.isEmpty())
        items.append({QStringLiteral("code_verifier"), mCodeVerifier});
    QNetworkReply* reply = postForm(mTokenUrl, items);
    connect(reply, &QNetworkReply::finished, this, &O2::onTokenReplyFinished);
}

bool O2::storeTokenReply(const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString accessToken = object.value(QStringLiteral("access_token")).toString();
    if (accessToken.isEmpty())
        return false;
    setToken(accessToken);
    const QString newRefreshToken = object.value(QStringLiteral("refresh_token")).toString();
    if (!newRefreshToken.isEmpty())
        setRefreshToken(newRefreshToken);
    const QJsonValue expiresValue = object.value(QStringLiteral("expires_in"));
    const qint64 expiresIn = expiresValue.isString() ? expiresValue.toString().toLongLong()
                                                     : qint64(expiresValue.toDouble());
    setExpires(expiresIn > 0 ? QDateTime::currentSecsSinceEpoch() + expiresIn : 0);
    QVariantMap extra = object.toVariantMap();
    extra.remove(QStringLiteral("access_token"));
    extra.remove(QStringLiteral("refresh_token"));
    extra.remove(QStringLiteral("expires_in"));
    setExtraTokens(extra);
    return true;
}

void O2::onTokenReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr)
        return;
    reply->deleteLater();
    if (!mTimedReplies.contains(reply))
        return;
    if (reply->error() != QNetworkReply::NoError) {
        onTokenReplyError(reply->error());
        return;
    }
    mTimedReplies.remove(reply);
    setCode(QString());
    if (!storeTokenReply(reply->readAll())) {
        STANDIN_WRN("token answer without an access token");
        emit linkingFailed();
        return;
    }
    setLinked(true);
    emit linkingSucceeded();
}

void O2::onTokenReplyError(QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    STANDIN_WRN("code exchange failed: %s", errorName(error).constData());
    if (reply != nullptr)
        mTimedReplies.remove(reply);
    setCode(QString());
    setToken(QString());
    setRefreshToken(QString());
    setExpires(0);
    emit linkingFailed();
}

void O2::refresh()
{
    const QString url = mRefreshTokenUrl.isEmpty() ? mTokenUrl : mRefreshTokenUrl;
    const QString currentRefreshToken = refreshToken();
    if (currentRefreshToken.isEmpty() || url.isEmpty()) {
        STANDIN_WRN("no refresh token or refresh address");
        onRefreshError(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    QList<QPair<QString, QString>> items{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), currentRefreshToken},
        {QStringLiteral("client_id"), clientId()},
    };
    if (!clientSecret().isEmpty())
        items.append({QStringLiteral("client_secret"), clientSecret()});
    QNetworkReply* reply = postForm(url, items);
    connect(reply, &QNetworkReply::finished, this, &O2::onRefreshFinished);
}

void O2::onRefreshFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr)
        return;
    reply->deleteLater();
    if (!mTimedReplies.contains(reply))
        return;
    if (reply->error() != QNetworkReply::NoError) {
        onRefreshError(reply->error());
        return;
    }
    if (!storeTokenReply(reply->readAll())) {
        onRefreshError(QNetworkReply::UnknownContentError);
        return;
    }
    mTimedReplies.remove(reply);
    setLinked(true);
    emit refreshFinished(QNetworkReply::NoError);
}

void O2::onRefreshError(QNetworkReply::NetworkError error)
{
    STANDIN_WRN("refresh failed: %s", errorName(error).constData());
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        mTimedReplies.remove(reply);
    unlink();
    emit refreshFinished(error);
}

void O2::onDeviceAuthReplyFinished()
{
    STANDIN_WRN("the device flow is not supported");
}

void O2::serverHasClosed(bool paramsfound)
{
    if (!paramsfound)
        emit linkingFailed();
}
