// An OAuth 2 client: builds nothing itself to start a login (subclasses do, see link()),
// exchanges an authorisation code for tokens, refreshes them and forgets them. The answer
// of the authorisation page reaches the client from outside through onVerificationReceived;
// no listening socket is ever opened.
//
// Threads: every member is called on the thread that owns the object (the GUI thread); the
// network replies answer on that thread.
#pragma once

#include "oauth2/O0BaseAuth.h"
#include "oauth2/O2ReplyList.h"

#include <QMap>
#include <QNetworkReply>
#include <QString>
#include <QVariantMap>

class QNetworkAccessManager;

class O2 : public O0BaseAuth {
    Q_OBJECT

public:
    enum GrantFlow {
        GrantFlowAuthorizationCode = 0,
        GrantFlowImplicit = 1,
        GrantFlowResourceOwnerPasswordCredentials = 2,
        GrantFlowDevice = 3,
    };
    Q_ENUM(GrantFlow)
    // Extensions of the authorization-code flow.
    enum GrantFlowExtension {
        GrantFlowExtensionNone = 0,
        GrantFlowExtensionPkce = 1,  // proof key for code exchange, S256
    };

    // The manager is not owned; a null manager makes the client create its own.
    explicit O2(QObject* parent = nullptr, QNetworkAccessManager* manager = nullptr,
                O0AbstractStore* store = nullptr);
    ~O2() override;

    GrantFlow grantFlow() const { return mGrantFlow; }
    void setGrantFlow(GrantFlow value) { mGrantFlow = value; }
    int grantFlowExtension() const { return mGrantFlowExtension; }
    void setGrantFlowExtension(int value) { mGrantFlowExtension = value; }
    QString scope() const { return mScope; }
    void setScope(const QString& value) { mScope = value; }
    QString requestUrl() const { return mRequestUrl; }
    void setRequestUrl(const QString& value) { mRequestUrl = value; }
    QString tokenUrl() const { return mTokenUrl; }
    void setTokenUrl(const QString& value) { mTokenUrl = value; }
    // Empty: refreshes go to tokenUrl().
    QString refreshTokenUrl() const { return mRefreshTokenUrl; }
    void setRefreshTokenUrl(const QString& value) { mRefreshTokenUrl = value; }
    QString apiKey() const { return mApiKey; }
    void setApiKey(const QString& value) { mApiKey = value; }
    QVariantMap extraRequestParams() const { return mExtraRequestParams; }
    void setExtraRequestParams(const QVariantMap& value) { mExtraRequestParams = value; }
    // The redirect address sent with the code exchange (the one the login started with).
    QString redirectUri() const { return mRedirectUri; }
    void setRedirectUri(const QString& value) { mRedirectUri = value; }
    // The PKCE verifier of the running login, sent with the code exchange.
    QString codeVerifier() const { return mCodeVerifier; }
    void setCodeVerifier(const QString& value) { mCodeVerifier = value; }

    QString refreshToken();
    void setRefreshToken(const QString& value);
    // Absolute expiry of the access token in seconds since the epoch; 0 when unknown.
    qint64 expires();
    void setExpires(qint64 value);
    QString code();
    void setCode(const QString& value);

public slots:
    // Already linked: linkingSucceeded. Otherwise linkingFailed: starting a login needs a
    // subclass that knows where the answer comes back.
    void link() override;
    // Forgets the login (tokens, expiry, linked flag).
    void unlink() override;
    // Exchanges the refresh token for new tokens; refreshFinished reports the outcome.
    virtual void refresh();
    // The authorisation page's answer: "code" (or, for the implicit flow, the tokens), or "error".
    virtual void onVerificationReceived(QMap<QString, QString> response);
    // The answer channel closed; without an answer the login failed.
    void serverHasClosed(bool paramsfound = false);

protected slots:
    virtual void onTokenReplyFinished();
    virtual void onTokenReplyError(QNetworkReply::NetworkError error);
    virtual void onRefreshFinished();
    // Forgets the login and reports the error through refreshFinished.
    virtual void onRefreshError(QNetworkReply::NetworkError error);
    virtual void onDeviceAuthReplyFinished();

signals:
    void refreshFinished(QNetworkReply::NetworkError error);

protected:
    // Stores the tokens of a token endpoint's JSON answer; false when it holds no access token.
    bool storeTokenReply(const QByteArray& body);
    QNetworkReply* postForm(const QString& url, const QList<QPair<QString, QString>>& items);

    QNetworkAccessManager* mManager = nullptr;
    O2ReplyList mTimedReplies;

private:
    GrantFlow mGrantFlow = GrantFlowAuthorizationCode;
    int mGrantFlowExtension = GrantFlowExtensionNone;
    QString mScope;
    QString mRequestUrl;
    QString mTokenUrl;
    QString mRefreshTokenUrl;
    QString mApiKey;
    QVariantMap mExtraRequestParams;
    QString mRedirectUri;
    QString mCodeVerifier;
};
