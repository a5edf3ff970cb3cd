#pragma once
// Settings of the store client: the servers and stock-media token of each environment, the OAuth
// client secret and the user cache's signing secret. The defaults are the shipped values;
// the application (or a test) may override them through the "bazaar" group of its settings
// before the store client is built. Main thread only.

#include "store/NVBZEnvironment.h"

#include <QString>

class QSettings;

struct NVBZStoreConfiguration {
    struct Hosts {
        QString oauthBase;    // scheme and host, no trailing "/"
        QString apiBase;      // scheme and host, no trailing "/"
        QString websiteBase;  // scheme and host, ending in "/"
        QString stockMediaToken;  // empty unless configured
    };
    Hosts production;
    Hosts staging;
    Hosts development;
    QString redirectBase;       // the OAuth redirect page's scheme and host
    QString oauthClientSecret;  // public by nature: the client also proves itself with PKCE
    QString userCacheSecret;    // fixed, so caches stay readable across builds

    // The stock-media token of the environment; empty for an environment outside the three.
    QString StockMediaToken(NVBZ::Environment environment) const;

    static NVBZStoreConfiguration Defaults();
    // Defaults overridden by the keys present under "bazaar/" (e.g. "bazaar/staging/api",
    // "bazaar/staging/stock_media_token").
    static NVBZStoreConfiguration FromSettings(QSettings& settings);

    // The configuration every store object reads.
    static const NVBZStoreConfiguration& Current();
    static void SetCurrent(const NVBZStoreConfiguration& configuration);
};
