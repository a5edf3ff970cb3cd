#pragma once
// The store's REST API as the rest of the program sees it. Every call returns at once; its
// future ends with the decoded answer or with the failure as an exception.
//
// Threads: the GUI thread calls; futures finish on the thread that completes the request.

#include "store/NVBZModels.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <vector>

class NVBZWebApi {
public:
    virtual ~NVBZWebApi() = default;

    virtual QFuture<NVBZ::DownloadInfo> getDownloadInfo(const QString& itemId, const QUrlQuery& query) = 0;
    virtual QFuture<std::vector<NVBZ::VariantInfo>> getVariantsInfo(const QList<QString>& variantIds) = 0;
    virtual QFuture<NVBZ::UserInfo> getUserInfo() = 0;
    virtual QFuture<NVBZ::MyProducts> getMyProducts() = 0;
    virtual QFuture<NVBZ::Orders> getPurchasedItems() = 0;
    virtual QFuture<NVBZ::OrderResult> purchaseItems(const std::vector<QString>& variantIds) = 0;
    virtual QFuture<NVBZ::OrderResult> purchaseItems(const std::vector<NVBZ::OrderItem>& items) = 0;
    virtual QFuture<NVBZ::StockreelItemInfo> getStockreelInfo(const QString& itemId) = 0;
    virtual QFuture<std::vector<NVBZ::PadlumeItemInfo>> getPadlumeLocalCatalog(
        const std::vector<QString>& variantIds) = 0;
    virtual QFuture<std::vector<NVBZ::PadlumeIdMapping>> getBazaarIdsFromPadlumeId(
        const std::vector<NVBZ::PadlumeId>& ids) = 0;
};
