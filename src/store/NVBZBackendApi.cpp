#include "store/NVBZBackendApi.h"

#include "portable-core/log/DebugPrint.h"
#include "store/NVBZDecode.h"
#include "store/NVBZLogRedaction.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZService.h"
#include "store/NVBZServiceInstance.h"
#include "store/NVBZStoreConfiguration.h"

#include <QMetaEnum>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <stdexcept>
#include <string>

NPL_DBG_MODULE("Store");

namespace {

// An argument inside a path segment or a query value: "/", "&", "?", "#" and "," are encoded,
// so an identifier can neither add a segment nor a query item.
QString encoded(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl apiUrl(NVBZServiceInstance& instance, const QString& path)
{
    return QUrl(instance.service->GetCurrentAPIBaseURLString() + path, QUrl::TolerantMode);
}

QNetworkRequest apiRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QNetworkRequest jsonRequest(const QUrl& url)
{
    QNetworkRequest request = apiRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// The request's address as it may be logged: secret query values read "***".
QByteArray loggedUrl(const QUrl& url)
{
    return NVBZLogRedaction::redactLink(url.toString());
}

// The body of a successful reply; a failed one ends the future with "Network error: <name>".
QByteArray bodyOrThrow(const NetworkResponse& response)
{
    if (response.error == QNetworkReply::NoError)
        return response.data;
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(response.error);
    throw std::runtime_error(std::string("Network error: ") +
                             (name != nullptr ? std::string(name) : std::to_string(static_cast<int>(response.error))));
}

QFuture<QByteArray> request(const QNetworkRequest& request, NVBZOAuthRequestor* requestor)
{
    // Bodies never reach the log: they carry the user's profile and signed download links.
    const QByteArray url = loggedUrl(request.url());
    NPL_INF("[BZ][TS] NETWORK REQUEST: %s", url.constData());
    return requestor->get(request).then(QtFuture::Launch::Sync, [url](const NetworkResponse& response) {
        NPL_INF("[BZ][TS] NETWORK RESPONSE: ERROR: %d; SIZE: %lld; URL: %s", static_cast<int>(response.error),
                static_cast<long long>(response.data.size()), url.constData());
        return bodyOrThrow(response);
    });
}

QFuture<QByteArray> post(const QNetworkRequest& request, const QByteArray& body, NVBZOAuthRequestor* requestor)
{
    return requestor->post(request, body).then(QtFuture::Launch::Sync, &bodyOrThrow);
}

// A POST of a JSON document, written compactly in UTF-8. A document that cannot be written (a
// text that is no valid UTF-8) ends the future at once with a plain std::exception.
template <typename MakeDocument>
QFuture<QByteArray> postJson(const QUrl& url, MakeDocument makeDocument, NVBZOAuthRequestor* requestor)
{
    try {
        const nlohmann::json document = makeDocument();
        return post(jsonRequest(url), QByteArray::fromStdString(document.dump()), requestor);
    } catch (const std::exception&) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(std::exception()));
    }
}

template <typename T>
QFuture<T> request_deserialized(const QUrl& url, NVBZOAuthRequestor* requestor)
{
    return NVBZDecode::Whole<T>(request(apiRequest(url), requestor));
}

}  // namespace

NVBZBackendApi::NVBZBackendApi(std::shared_ptr<NVBZServiceInstance> instance) : instance(std::move(instance)) {}

NVBZBackendApi::~NVBZBackendApi() = default;

QFuture<NVBZ::DownloadInfo> NVBZBackendApi::getDownloadInfo(const QString& itemId, const QUrlQuery& query)
{
    QUrl url = apiUrl(*instance, QStringLiteral("/items/") + encoded(itemId) + QStringLiteral("/direct-link"));
    if (!query.isEmpty())
        url.setQuery(query);
    return request_deserialized<NVBZ::DownloadInfo>(url, instance->requestor);
}

QFuture<std::vector<NVBZ::VariantInfo>> NVBZBackendApi::getVariantsInfo(const QList<QString>& variantIds)
{
    QStringList ids;
    for (const QString& id : variantIds)
        ids.append(encoded(id));
    const QUrl url = apiUrl(*instance, QStringLiteral("/variants?ids=") + ids.join(QLatin1Char(',')));
    return NVBZDecode::List<NVBZ::VariantInfo>(request(jsonRequest(url), instance->requestor), "results");
}

QFuture<NVBZ::UserInfo> NVBZBackendApi::getUserInfo()
{
    return request_deserialized<NVBZ::UserInfo>(apiUrl(*instance, QStringLiteral("/user")), instance->requestor);
}

QFuture<NVBZ::MyProducts> NVBZBackendApi::getMyProducts()
{
    return request_deserialized<NVBZ::MyProducts>(apiUrl(*instance, QStringLiteral("/my-products/succeeded-or-pending")),
                                                  instance->requestor);
}

QFuture<NVBZ::Orders> NVBZBackendApi::getPurchasedItems()
{
    return request_deserialized<NVBZ::Orders>(apiUrl(*instance, QStringLiteral("/items?limit=9999")),
                                              instance->requestor);
}

QFuture<NVBZ::OrderResult> NVBZBackendApi::purchaseItems(const std::vector<QString>& variantIds)
{
    std::vector<NVBZ::OrderItem> items;
    items.reserve(variantIds.size());
    for (const QString& id : variantIds)
        items.push_back(NVBZ::OrderItem{"bazaar", id.toStdString()});
    return purchaseItems(items);
}

QFuture<NVBZ::OrderResult> NVBZBackendApi::purchaseItems(const std::vector<NVBZ::OrderItem>& items)
{
    const QUrl url = apiUrl(*instance, QStringLiteral("/orders"));
    return NVBZDecode::Whole<NVBZ::OrderResult>(
        postJson(url, [&items] { return nlohmann::json(NVBZ::Orders{items}); }, instance->requestor));
}

QFuture<NVBZ::StockreelItemInfo> NVBZBackendApi::getStockreelInfo(const QString& itemId)
{
    QNetworkRequest request =
        apiRequest(apiUrl(*instance, QStringLiteral("/stockreel/itemdetails?id=") + encoded(itemId)));
    const QByteArray key = "Bearer " +
        NVBZStoreConfiguration::Current().StockMediaToken(instance->service->GetCurrentEnvironment()).toUtf8();
    request.setRawHeader("Stockreel-Api-Key", key);
    request.setRawHeader("Api-Key", key);
    return NVBZDecode::Whole<NVBZ::StockreelItemInfo>(::request(request, instance->requestor));
}

QFuture<std::vector<NVBZ::PadlumeItemInfo>> NVBZBackendApi::getPadlumeLocalCatalog(
    const std::vector<QString>& variantIds)
{
    const QUrl url = apiUrl(*instance, QStringLiteral("/padlumeid/sync"));
    return NVBZDecode::List<NVBZ::PadlumeItemInfo>(postJson(url,
                                                            [&variantIds] {
                                                                nlohmann::json ids = nlohmann::json::array();
                                                                for (const QString& id : variantIds)
                                                                    ids.push_back(id.toStdString());
                                                                return nlohmann::json{{"variant_ids", ids}};
                                                            },
                                                            instance->requestor),
                                                   "collection");
}

QFuture<std::vector<NVBZ::PadlumeIdMapping>> NVBZBackendApi::getBazaarIdsFromPadlumeId(
    const std::vector<NVBZ::PadlumeId>& ids)
{
    const QUrl url = apiUrl(*instance, QStringLiteral("/padlumeid/mapping"));
    return NVBZDecode::List<NVBZ::PadlumeIdMapping>(postJson(url,
                                                             [&ids] {
                                                                 nlohmann::json list = nlohmann::json::array();
                                                                 for (const auto& id : ids)
                                                                     list.push_back(id);
                                                                 return nlohmann::json{{"padlumeids", list}};
                                                             },
                                                             instance->requestor),
                                                    "collection");
}
