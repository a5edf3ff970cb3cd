// The authorised request queue: every store API call goes through it. Before anything leaves
// it makes sure the access token is fresh (a refresh when it expires within 5 s), adds the
// "Authorization" header for the origin the caller addressed, keeps at most 10 requests in
// flight, retries server errors (1 s, 2 s, 4 s), re-sends a request rejected with 401 after a
// refresh (at most twice) and completes each caller's future.
//
// Failed refreshes back off (1 s, doubling, at most 60 s); after five failures in a row the
// waiting requests end with AuthenticationRequiredError. Redirects are followed by the queue
// itself so that "Authorization" never reaches another origin.
//
// Threads: the GUI thread, for every member; futures are completed on it.
#pragma once

#include "store/NVBZClock.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureInterface>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class O2;
class QTimer;

// The outcome of one authorised request.
struct NetworkResponse {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray data;  // everything the reply delivered, also on error
};

class NVBZOAuthRequestor : public QObject {
    Q_OBJECT

public:
    struct NVBZRequest {
        QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation;
        QNetworkRequest request;  // as the caller gave it; each attempt sends a copy
        QByteArray data;
        QByteArray verb;
        QNetworkReply* reply = nullptr;  // the attempt in flight
        QFutureInterface<NetworkResponse> promise;
        bool authenticationRejected = false;
        int retryCount = 0;
        NVBZClock::SteadyTime notBefore;
        int authenticationRetries = 0;  // re-sends after a 401
        int redirectCount = 0;          // redirects followed by the attempt in flight
    };

    // Neither the manager nor the authenticator is owned.
    NVBZOAuthRequestor(QNetworkAccessManager* manager, O2* authenticator, QObject* parent);
    // Completes every request with OperationCanceledError and answers pending
    // ensureAccessTokenValid futures with false.
    ~NVBZOAuthRequestor() override;

    QFuture<NetworkResponse> head(const QNetworkRequest& request);
    QFuture<NetworkResponse> get(const QNetworkRequest& request);
    QFuture<NetworkResponse> deleteResource(const QNetworkRequest& request);
    QFuture<NetworkResponse> put(const QNetworkRequest& request, const QByteArray& data);
    QFuture<NetworkResponse> post(const QNetworkRequest& request, const QByteArray& data);
    QFuture<NetworkResponse> patch(const QNetworkRequest& request, const QByteArray& data);
    QFuture<NetworkResponse> sendCustomRequest(const QNetworkRequest& request, const QByteArray& verb,
                                               const QByteArray& data);

    // Completes every queued request with OperationCanceledError, in queue order.
    void abort();
    // true when the token is valid (for 5 s more), false without a token; otherwise answered
    // after the next refresh.
    QFuture<bool> ensureAccessTokenValid();
    // The "Authorization" value; "%1" stands for the token. Empty: no header.
    void setAccessTokenInAuthenticationHTTPHeaderFormat(const QString& format);

    bool tokenExists() const;
    bool isTokenValid(int marginSeconds) const;
    bool isSendingRequest() const;
    std::shared_ptr<NVBZRequest> findRequest(QNetworkReply* reply) const;
    // Schedules a pass over the queue.
    void startProcess();

signals:
    void processRequired(QPrivateSignal);

private slots:
    void onRequestFinished();
    void onRefreshFinished(QNetworkReply::NetworkError error);
    void process();

private:
    enum RefreshState { Idle = 0, RefreshNeeded = 1, Refreshing = 2 };
    using Predicate = std::function<bool(const std::shared_ptr<NVBZRequest>&)>;

    QFuture<NetworkResponse> sendRequest(QNetworkAccessManager::Operation operation,
                                         const QNetworkRequest& request, const QByteArray& data,
                                         const QByteArray& verb);
    // One attempt at the address (the caller's, or a redirect target) with the operation.
    QNetworkReply* send(const std::shared_ptr<NVBZRequest>& request, const QUrl& url,
                        QNetworkAccessManager::Operation operation, const QByteArray& verb,
                        bool withBody);
    // Follows a redirect answer; false when the reply is no redirect to follow.
    bool followRedirect(const std::shared_ptr<NVBZRequest>& request, QNetworkReply* reply);
    void finishRequest(const std::shared_ptr<NVBZRequest>& request, const NetworkResponse& response);
    void abortRequests(const Predicate& predicate, const NetworkResponse& response);
    void sendAccessTokenResponse(bool answer);
    void armDelay(NVBZClock::SteadyTime when, NVBZClock::SteadyTime now);

    QNetworkAccessManager* manager;
    O2* authenticator;
    QString headerFormat;
    std::vector<std::shared_ptr<NVBZRequest>> requests;
    QTimer* delayTimer;
    std::vector<QFutureInterface<bool>> tokenWaiters;
    RefreshState refreshState = Idle;
    bool processPending = false;
    int refreshFailures = 0;  // failed refreshes in a row
    NVBZClock::SteadyTime refreshNotBefore;
};
