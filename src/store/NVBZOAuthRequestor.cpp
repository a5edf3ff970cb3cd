#include "store/NVBZOAuthRequestor.h"

#include "oauth2/O2.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMaxInFlight = 10;
constexpr int kTransferTimeoutMs = 30000;
constexpr int kTokenMarginSeconds = 5;
constexpr int kMaxServerErrorRetries = 3;
constexpr int kMaxAuthenticationRetries = 2;
constexpr int kRefreshFailuresBeforeGivingUp = 5;
constexpr std::chrono::seconds kMaxRefreshBackoff{60};
constexpr int kMaxRedirects = 20;

void complete(QFutureInterface<NetworkResponse>& promise, const NetworkResponse& response)
{
    promise.reportStarted();
    promise.reportResult(response);
    promise.reportFinished();
}

int defaultPort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

}  // namespace

NVBZOAuthRequestor::NVBZOAuthRequestor(QNetworkAccessManager* manager, O2* authenticator, QObject* parent)
    : QObject(parent), manager(manager), authenticator(authenticator), delayTimer(new QTimer(this))
{
    delayTimer->setSingleShot(true);
    connect(delayTimer, &QTimer::timeout, this, &NVBZOAuthRequestor::process);
    connect(authenticator, &O2::refreshFinished, this, &NVBZOAuthRequestor::onRefreshFinished,
            Qt::QueuedConnection);
    connect(this, &NVBZOAuthRequestor::processRequired, this, &NVBZOAuthRequestor::process,
            Qt::QueuedConnection);
}

NVBZOAuthRequestor::~NVBZOAuthRequestor()
{
    abort();
    sendAccessTokenResponse(false);
}

QFuture<NetworkResponse> NVBZOAuthRequestor::head(const QNetworkRequest& request)
{
    return sendRequest(QNetworkAccessManager::HeadOperation, request, {}, {});
}

QFuture<NetworkResponse> NVBZOAuthRequestor::get(const QNetworkRequest& request)
{
    return sendRequest(QNetworkAccessManager::GetOperation, request, {}, {});
}

QFuture<NetworkResponse> NVBZOAuthRequestor::deleteResource(const QNetworkRequest& request)
{
    return sendRequest(QNetworkAccessManager::DeleteOperation, request, {}, {});
}

QFuture<NetworkResponse> NVBZOAuthRequestor::put(const QNetworkRequest& request, const QByteArray& data)
{
    return sendRequest(QNetworkAccessManager::PutOperation, request, data, {});
}

QFuture<NetworkResponse> NVBZOAuthRequestor::post(const QNetworkRequest& request, const QByteArray& data)
{
    return sendRequest(QNetworkAccessManager::PostOperation, request, data, {});
}

QFuture<NetworkResponse> NVBZOAuthRequestor::patch(const QNetworkRequest& request, const QByteArray& data)
{
    return sendRequest(QNetworkAccessManager::CustomOperation, request, data, QByteArrayLiteral("PATCH"));
}

QFuture<NetworkResponse> NVBZOAuthRequestor::sendCustomRequest(const QNetworkRequest& request,
                                                               const QByteArray& verb, const QByteArray& data)
{
    return sendRequest(QNetworkAccessManager::CustomOperation, request, data, verb);
}

QFuture<NetworkResponse> NVBZOAuthRequestor::sendRequest(QNetworkAccessManager::Operation operation,
                                                         const QNetworkRequest& request,
                                                         const QByteArray& data, const QByteArray& verb)
{
    auto entry = std::make_shared<NVBZRequest>();
    entry->operation = operation;
    entry->request = request;
    entry->data = data;
    entry->verb = verb;
    entry->notBefore = NVBZClock::steadyNow();
    requests.push_back(entry);
    startProcess();
    return entry->promise.future();
}

void NVBZOAuthRequestor::setAccessTokenInAuthenticationHTTPHeaderFormat(const QString& format)
{
    headerFormat = format;
}

bool NVBZOAuthRequestor::tokenExists() const
{
    return !authenticator->token().isEmpty();
}

bool NVBZOAuthRequestor::isTokenValid(int marginSeconds) const
{
    return NVBZClock::epochSeconds() + marginSeconds < authenticator->expires();
}

bool NVBZOAuthRequestor::isSendingRequest() const
{
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r->reply != nullptr; });
}

std::shared_ptr<NVBZOAuthRequestor::NVBZRequest> NVBZOAuthRequestor::findRequest(QNetworkReply* reply) const
{
    for (const auto& request : requests)
        if (request->reply == reply)
            return request;
    return nullptr;
}

void NVBZOAuthRequestor::startProcess()
{
    if (processPending)
        return;
    processPending = true;
    emit processRequired(QPrivateSignal());
}

void NVBZOAuthRequestor::armDelay(NVBZClock::SteadyTime when, NVBZClock::SteadyTime now)
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now);
    delayTimer->start(static_cast<int>(std::clamp<qint64>(wait.count(), 1, INT32_MAX)));
}

void NVBZOAuthRequestor::process()
{
    processPending = false;
    const auto now = NVBZClock::steadyNow();
    if (refreshState == RefreshNeeded) {
        if (isSendingRequest())
            return;
        if (now < refreshNotBefore) {
            armDelay(refreshNotBefore, now);
            return;
        }
        refreshState = Refreshing;
        authenticator->refresh();
        return;
    }
    if (refreshState == Refreshing)
        return;
    // An expired token is refreshed only for something that waits for it.
    if (requests.empty())
        return;
    if (tokenExists() && !isTokenValid(kTokenMarginSeconds)) {
        refreshState = RefreshNeeded;
        startProcess();
        return;
    }

    std::stable_sort(requests.begin(), requests.end(),
                     [](const auto& a, const auto& b) { return a->notBefore < b->notBefore; });
    int inFlight = int(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r->reply != nullptr; }));
    // Sending can complete requests (and so change the queue): walk a copy.
    const auto snapshot = requests;
    for (const auto& request : snapshot) {
        if (inFlight >= kMaxInFlight)
            return;
        if (request->notBefore > now)
            break;
        if (request->reply != nullptr)
            continue;
        request->redirectCount = 0;
        request->reply = send(request, request->request.url(), request->operation, request->verb, true);
        ++inFlight;
    }
    for (const auto& request : requests) {
        if (request->reply == nullptr && request->notBefore > now) {
            armDelay(request->notBefore, now);
            break;
        }
    }
}

QNetworkReply* NVBZOAuthRequestor::send(const std::shared_ptr<NVBZRequest>& entry, const QUrl& url,
                                        QNetworkAccessManager::Operation operation, const QByteArray& verb,
                                        bool withBody)
{
    QNetworkRequest request = entry->request;
    request.setUrl(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are followed here, so the header can be kept to the caller's origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!sameOrigin(url, entry->request.url())) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArray());  // a null value removes it
    } else if (tokenExists() && isTokenValid(kTokenMarginSeconds) && !headerFormat.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             headerFormat.arg(authenticator->token()).toLatin1());
    }
    const QByteArray body = withBody ? entry->data : QByteArray();
    QNetworkReply* reply = nullptr;
    switch (operation) {
    case QNetworkAccessManager::HeadOperation: reply = manager->head(request); break;
    case QNetworkAccessManager::GetOperation: reply = manager->get(request); break;
    case QNetworkAccessManager::PutOperation: reply = manager->put(request, body); break;
    case QNetworkAccessManager::PostOperation: reply = manager->post(request, body); break;
    case QNetworkAccessManager::DeleteOperation: reply = manager->deleteResource(request); break;
    default: reply = manager->sendCustomRequest(request, verb, body); break;
    }
    connect(reply, &QNetworkReply::finished, this, &NVBZOAuthRequestor::onRequestFinished, Qt::QueuedConnection);
    return reply;
}

bool NVBZOAuthRequestor::followRedirect(const std::shared_ptr<NVBZRequest>& entry, QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!location.isValid())
        return false;
    const QUrl target = reply->url().resolved(location);
    const QString scheme = target.scheme().toLower();
    if (entry->redirectCount >= kMaxRedirects) {
        finishRequest(entry, {QNetworkReply::TooManyRedirectsError, reply->readAll()});
        return true;
    }
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        (reply->url().scheme() == QLatin1String("https") && scheme != QLatin1String("https"))) {
        finishRequest(entry, {QNetworkReply::InsecureRedirectError, reply->readAll()});
        return true;
    }
    ++entry->redirectCount;
    // 303 always continues with GET, as do 301 and 302 after a POST; 307 and 308 keep the method.
    const auto operation = reply->operation();
    const QByteArray verb = reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    const bool toGet = (status == 303 && operation != QNetworkAccessManager::HeadOperation) ||
                       ((status == 301 || status == 302) && operation == QNetworkAccessManager::PostOperation);
    entry->reply = toGet ? send(entry, target, QNetworkAccessManager::GetOperation, {}, false)
                         : send(entry, target, operation, verb.isEmpty() ? entry->verb : verb, true);
    return true;
}

void NVBZOAuthRequestor::onRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr)
        return;
    if (auto entry = findRequest(reply)) {
        const QNetworkReply::NetworkError error = reply->error();
        if (followRedirect(entry, reply)) {
            // a new attempt is in flight, or the request was completed
        } else if (error == QNetworkReply::AuthenticationRequiredError && tokenExists() &&
                   entry->authenticationRetries < kMaxAuthenticationRetries) {
            entry->reply = nullptr;
            entry->authenticationRejected = true;
            ++entry->authenticationRetries;
            if (refreshState != Refreshing)
                refreshState = RefreshNeeded;
        } else if (error == QNetworkReply::InternalServerError && entry->retryCount < kMaxServerErrorRetries) {
            entry->reply = nullptr;
            entry->notBefore = NVBZClock::steadyNow() + std::chrono::seconds(1 << entry->retryCount);
            ++entry->retryCount;
        } else {
            finishRequest(entry, {error, reply->readAll()});
        }
    }
    reply->deleteLater();
    startProcess();
}

void NVBZOAuthRequestor::finishRequest(const std::shared_ptr<NVBZRequest>& request, const NetworkResponse& response)
{
    const auto found = std::find(requests.begin(), requests.end(), request);
    if (found == requests.end())
        return;
    requests.erase(found);
    request->reply = nullptr;
    complete(request->promise, response);
}

void NVBZOAuthRequestor::onRefreshFinished(QNetworkReply::NetworkError error)
{
    if (refreshState != Refreshing)
        return;
    if (error != QNetworkReply::NoError) {
        ++refreshFailures;
        const auto backoff = std::min<std::chrono::seconds>(
            std::chrono::seconds(1LL << std::min(refreshFailures - 1, 6)), kMaxRefreshBackoff);
        refreshNotBefore = NVBZClock::steadyNow() + backoff;
        const NetworkResponse rejected{QNetworkReply::AuthenticationRequiredError, {}};
        abortRequests([](const auto& r) { return r->authenticationRejected; }, rejected);
        if (refreshFailures >= kRefreshFailuresBeforeGivingUp)
            abortRequests([](const auto& r) { return r->reply == nullptr; }, rejected);
    } else {
        refreshFailures = 0;
        refreshNotBefore = {};
    }
    sendAccessTokenResponse(isTokenValid(kTokenMarginSeconds));
    refreshState = Idle;
    startProcess();
}

void NVBZOAuthRequestor::sendAccessTokenResponse(bool answer)
{
    auto waiters = std::move(tokenWaiters);
    tokenWaiters.clear();
    for (auto& waiter : waiters) {
        waiter.reportStarted();
        waiter.reportResult(answer);
        waiter.reportFinished();
    }
}

void NVBZOAuthRequestor::abortRequests(const Predicate& predicate, const NetworkResponse& response)
{
    std::vector<std::shared_ptr<NVBZRequest>> taken;
    std::vector<std::shared_ptr<NVBZRequest>> kept;
    for (auto& request : requests)
        (predicate(request) ? taken : kept).push_back(request);
    requests = std::move(kept);
    for (auto& request : taken) {
        if (QNetworkReply* reply = request->reply) {
            request->reply = nullptr;
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        complete(request->promise, response);
    }
}

void NVBZOAuthRequestor::abort()
{
    abortRequests([](const auto&) { return true; }, {QNetworkReply::OperationCanceledError, {}});
}

QFuture<bool> NVBZOAuthRequestor::ensureAccessTokenValid()
{
    if (!tokenExists())
        return QtFuture::makeReadyFuture(false);
    if (isTokenValid(kTokenMarginSeconds))
        return QtFuture::makeReadyFuture(true);
    // A refresh already under way answers this waiter too.
    if (refreshState != Refreshing)
        refreshState = RefreshNeeded;
    startProcess();
    QFutureInterface<bool> waiter;
    waiter.reportStarted();
    tokenWaiters.push_back(waiter);
    return waiter.future();
}
