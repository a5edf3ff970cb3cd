#pragma once
// Settings of the store client: the servers of each environment, the OAuth client secret, the
// stock-media token and the user cache's signing secret. The defaults are the shipped values;
// the application (or a test) may override them through the "bazaar" group of its settings
// before the store client is built. Main thread only.

#include <QString>

class QSettings;

struct NVBZStoreConfiguration {
    struct Hosts {
        QString oauthBase;    // scheme and host, no trailing "/"
        QString apiBase;      // scheme and host, no trailing "/"
        QString websiteBase;  // scheme and host, ending in "/"
    };
    Hosts production;
    Hosts staging;
    Hosts development;
    QString redirectBase;       // the OAuth redirect page's scheme and host
    QString oauthClientSecret;  // public by nature: the client also proves itself with PKCE
    QString stockMediaToken;    // empty unless configured
    QString userCacheSecret;    // fixed, so caches stay readable across builds

    static NVBZStoreConfiguration Defaults();
    // Defaults overridden by the keys present under "bazaar/" (e.g. "bazaar/staging/api").
    static NVBZStoreConfiguration FromSettings(QSettings& settings);

    // The configuration every store object reads.
    static const NVBZStoreConfiguration& Current();
    static void SetCurrent(const NVBZStoreConfiguration& configuration);
};
