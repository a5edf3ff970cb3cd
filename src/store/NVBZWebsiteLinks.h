#pragma once
// Addresses of the store's website pages with the campaign-tracking items; while the user is
// signed in with a valid token they come wrapped in the website's auto-login address (which
// carries the token: hand it to the browser, never to a log).
//
// Threads: the GUI thread; the futures finish there.

#include <QFuture>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class NVBZWebsiteLinks {
public:
    enum LinkType : int {  // fixed type: any value can be asked for, unknown ones fail
        Home = 0,
        Account = 1,
        AccountPersonal = 2,
        AccountProducts = 3,
        AccountSecurity = 4,
        AccountPayments = 5,
        AccountPrivacy = 6,
        AudioVst = 7,
    };

    virtual ~NVBZWebsiteLinks() = default;
    // A type without a page: a finished future failed with std::invalid_argument.
    virtual QFuture<QUrl> commonUrl(LinkType type) const = 0;
    // The product page on the API host (no tracking, no auto-login); finished at once.
    virtual QFuture<QUrl> productUrl(const QString& productId) const = 0;
    // Any website path ("x" and "/x" alike) with extra query items before the tracking items.
    virtual QFuture<QUrl> buildUrl(const QString& path, const QUrlQuery& query) const = 0;
};
