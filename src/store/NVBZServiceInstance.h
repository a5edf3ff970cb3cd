// A store service brought to life: the OAuth client, the request queue, the host check of
// the OAuth server, one network access manager for all of them, and the token map in which
// the OAuth client keeps its tokens. Linked means the access token is not empty.
//
// Threads: the GUI thread, for every member and signal.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class NVBZHostLookup;
class NVBZOAuthRequestor;
class NVBZService;
class O2;
class QNetworkAccessManager;

class NVBZServiceInstance : public QObject {
    Q_OBJECT

public:
    // tokenMap: the stored account's entries, or empty. No QObject parent.
    NVBZServiceInstance(const QVariantMap& tokenMap, std::shared_ptr<NVBZService> service);
    ~NVBZServiceInstance() override;

    bool linked() const;
    // Both check the OAuth server's host first, then start the browser login; a call while
    // a login is starting joins it.
    void linkWithLogin();
    void linkWithRegistration();
    // Logs out: a logout request when linked, then the local tokens are dropped.
    void unlink();

    std::shared_ptr<NVBZService> service;

private:
    QNetworkAccessManager* networkAccessManager = nullptr;

public:
    O2* authenticator = nullptr;

private:
    NVBZHostLookup* hostLookup = nullptr;

public:
    NVBZOAuthRequestor* requestor = nullptr;
    QVariantMap tokenMap;

signals:
    void linkingSucceeded();
    void linkingFailed();
    void unlinked();
    void tokenChanged();

private slots:
    void onLinkedStateChanged();
    void onLinkingFailed();
    void onRefreshFinished(QNetworkReply::NetworkError error);
    void onOpenBrowser(const QUrl& url);

private:
    void doLink(const QString& endpoint, bool registration);

    bool linkStarting = false;  // a host check for a login is running
};
