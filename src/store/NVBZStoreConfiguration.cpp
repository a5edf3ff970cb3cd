/*
 * Builds the store client's settings from built-in defaults and lets settings keys that are
 * present replace them one by one. Current and SetCurrent share one process-wide object, created
 * with the defaults at first use. FromSettings only returns a value, which takes effect once it is
 * passed to SetCurrent.
 */
#include "store/NVBZStoreConfiguration.h"

#include <QSettings>

namespace {

NVBZStoreConfiguration& current()
{
    static NVBZStoreConfiguration configuration = NVBZStoreConfiguration::Defaults();
    return configuration;
}

// Leaves the value alone when the key is absent, so the default survives; a key present with an
// empty text does replace it.
void read(QSettings& settings, const QString& key, QString& value)
{
    if (settings.contains(key))
        value = settings.value(key).toString();
}

// Puts the environment's name into each key: "staging" reads "bazaar/staging/oauth",
// "bazaar/staging/api" and so on.
void read(QSettings& settings, const QString& environment, NVBZStoreConfiguration::Hosts& hosts)
{
    read(settings, QStringLiteral("bazaar/%1/oauth").arg(environment), hosts.oauthBase);
    read(settings, QStringLiteral("bazaar/%1/api").arg(environment), hosts.apiBase);
    read(settings, QStringLiteral("bazaar/%1/website").arg(environment), hosts.websiteBase);
    read(settings, QStringLiteral("bazaar/%1/stock_media_token").arg(environment), hosts.stockMediaToken);
}

}  // namespace

QString NVBZStoreConfiguration::StockMediaToken(NVBZ::Environment environment) const
{
    // Switching on the integer lets a value outside the enumeration reach the default branch and
    // give an empty token.
    switch (static_cast<int>(environment)) {
    case NVBZ::Production: return production.stockMediaToken;
    case NVBZ::Staging: return staging.stockMediaToken;
    case NVBZ::Development: return development.stockMediaToken;
    default: return {};
    }
}

NVBZStoreConfiguration NVBZStoreConfiguration::Defaults()
{
    NVBZStoreConfiguration c;
    // The braces fill Hosts in declaration order (OAuth, API, website, token), so reordering its
    // fields would silently swap the addresses.
    c.production = {QStringLiteral("https://accounts.norvane.com"), QStringLiteral("https://api.norvane.com"),
                    QStringLiteral("https://bazaar.norvane.com/"), QString()};
    c.staging = {QStringLiteral("https://api-staging.norvane.com"), QStringLiteral("https://api-staging.norvane.com"),
                 QStringLiteral("https://bazaar-staging.norvane.com/"), QString()};
    c.development = {QStringLiteral("https://api-dev.norvane.com"), QStringLiteral("https://api-dev.norvane.com"),
                     QStringLiteral("https://bazaar-dev.norvane.com/"), QString()};
    c.redirectBase = QStringLiteral("https://oauth.norvane.com");
    c.oauthClientSecret = QStringLiteral("zephyr");
    c.userCacheSecret = QStringLiteral("bazaar-user-cache");
    return c;
}

NVBZStoreConfiguration NVBZStoreConfiguration::FromSettings(QSettings& settings)
{
    NVBZStoreConfiguration c = Defaults();
    read(settings, QStringLiteral("production"), c.production);
    read(settings, QStringLiteral("staging"), c.staging);
    read(settings, QStringLiteral("development"), c.development);
    read(settings, QStringLiteral("bazaar/redirect"), c.redirectBase);
    read(settings, QStringLiteral("bazaar/oauth_client_secret"), c.oauthClientSecret);
    read(settings, QStringLiteral("bazaar/user_cache_secret"), c.userCacheSecret);
    return c;
}

const NVBZStoreConfiguration& NVBZStoreConfiguration::Current()
{
    return current();
}

void NVBZStoreConfiguration::SetCurrent(const NVBZStoreConfiguration& configuration)
{
    // Assigns in place, so references obtained earlier from Current() stay valid and show the new
    // values.
    current() = configuration;
}
