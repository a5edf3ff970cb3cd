#pragma once
// The client of the store's REST API gateway. Each call builds one request against the API base
// of the environment in use (read at the call), hands it to the service instance's authorised
// request queue (which adds the access token) and decodes the answer. No state between calls:
// futures already returned still finish after this object is gone.
//
// GET answers are logged (status and body) with download links filtered out of the log.
//
// Threads: the GUI thread calls; futures finish on the thread that completes the request.

#include "store/NVBZWebApi.h"

#include <memory>

class NVBZServiceInstance;

class NVBZBackendApi : public NVBZWebApi {
public:
    explicit NVBZBackendApi(std::shared_ptr<NVBZServiceInstance> instance);
    ~NVBZBackendApi() override;

    // An empty query sends no query at all.
    QFuture<NVBZ::DownloadInfo> getDownloadInfo(const QString& itemId, const QUrlQuery& query) override;
    QFuture<std::vector<NVBZ::VariantInfo>> getVariantsInfo(const QList<QString>& variantIds) override;
    QFuture<NVBZ::UserInfo> getUserInfo() override;
    QFuture<NVBZ::MyProducts> getMyProducts() override;
    QFuture<NVBZ::Orders> getPurchasedItems() override;
    // One order item per id, origin "bazaar".
    QFuture<NVBZ::OrderResult> purchaseItems(const std::vector<QString>& variantIds) override;
    QFuture<NVBZ::OrderResult> purchaseItems(const std::vector<NVBZ::OrderItem>& items) override;
    // Sent with the environment's stock-media token.
    QFuture<NVBZ::StockreelItemInfo> getStockreelInfo(const QString& itemId) override;
    QFuture<std::vector<NVBZ::PadlumeItemInfo>> getPadlumeLocalCatalog(const std::vector<QString>& variantIds) override;
    QFuture<std::vector<NVBZ::PadlumeIdMapping>> getBazaarIdsFromPadlumeId(
        const std::vector<NVBZ::PadlumeId>& ids) override;

private:
    std::shared_ptr<NVBZServiceInstance> instance;
};
