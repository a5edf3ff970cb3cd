// The store's OAuth 2 client: starts a login in the browser with PKCE and waits for the
// answer through the reply server (an application-URL message, never a local socket); a
// failed refresh keeps the login, leaving the decision to the service instance.
//
// Threads: the GUI thread.
#pragma once

#include "oauth2/O2.h"

#include <QByteArray>
#include <QString>

#include <memory>

class NVBZOAuthReplyServer;

class NVBZAuthenticator : public O2 {
    Q_OBJECT

public:
    NVBZAuthenticator(QObject* parent, QNetworkAccessManager* manager, O0AbstractStore* store);
    ~NVBZAuthenticator() override;

    // The PKCE S256 challenge of a verifier: base64url of its SHA-256, without "=".
    static QByteArray codeChallenge(const QByteArray& verifier);

    // Shared with the store client facade; set by the builder before the first link().
    std::shared_ptr<NVBZOAuthReplyServer> replyServer;

public slots:
    // Linked: linkingSucceeded. No reply server: linkingFailed. Otherwise clears the stored
    // login, subscribes a reply handler with a fresh "state" and emits openBrowser with the
    // authorisation address.
    void link() override;

protected slots:
    // Reports the error through refreshFinished; the tokens stay.
    void onRefreshError(QNetworkReply::NetworkError error) override;
};
