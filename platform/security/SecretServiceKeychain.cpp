/*
 * Keeps keychain items as secrets in the session's Secret Service through libsecret's blocking
 * calls. An item is found by its server and account attributes; a third one, added, holds a time
 * stamp that find sorts by and update sends back unchanged. Failures of the service are all
 * reported as kNotAvailable. The factory hands out a keychain only after a trial search has
 * succeeded, so its caller can fall back to another backend on null.
 */
#include "security/KeychainBackend.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace security {
namespace {

// Must stay equal to errSecNotAvailable, since SecItem.cpp passes it on as an OSStatus.
constexpr int32_t kNotAvailable = -25291;  // errSecNotAvailable

// With SECRET_SCHEMA_NONE libsecret also matches on the schema name, so renaming it would hide
// items already stored. The null entry ends the attribute list.
const SecretSchema kSchema = {
    "com.norvane.Tessaro.InternetPassword",
    SECRET_SCHEMA_NONE,
    {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"added", SECRET_SCHEMA_ATTRIBUTE_STRING},  // microseconds since the epoch: the order of adding
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The table borrows its strings and frees none of them, so the server and account passed in must
// outlive this object. A null account leaves the attribute out, and a search then matches any
// account.
struct Attributes {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes(const std::string& server, const std::string* account)
    {
        g_hash_table_insert(table, const_cast<char*>("server"), const_cast<char*>(server.c_str()));
        if (account)
            g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
};

// Items as secrets of the session's Secret Service, attributes "server" and "account".
class SecretServiceKeychain final : public KeychainBackend {
public:
    // Takes over the caller's reference to the service; the destructor gives it back.
    explicit SecretServiceKeychain(SecretService* service) : m_service(service) {}
    ~SecretServiceKeychain() override { g_object_unref(m_service); }

    const char* name() const override { return "secret-service"; }

    int32_t find(const std::string& server, const std::optional<std::string>& account,
                 std::vector<KeychainItem>& items) override
    {
        Attributes attributes(server, account ? &*account : nullptr);
        GError* error = nullptr;
        // Without SECRET_SEARCH_ALL libsecret returns just one match, and without
        // SECRET_SEARCH_LOAD_SECRETS the items would come without their data.
        GList* found = secret_service_search_sync(
            m_service, &kSchema, attributes.table,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
            nullptr, &error);
        if (error) {
            g_error_free(error);
            return kNotAvailable;
        }
        std::vector<std::pair<guint64, KeychainItem>> ordered;
        for (GList* l = found; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            GHashTable* attrs = secret_item_get_attributes(item);
            const auto* acct = static_cast<const char*>(g_hash_table_lookup(attrs, "account"));
            const auto* added = static_cast<const char*>(g_hash_table_lookup(attrs, "added"));
            // The entry copies the strings, which belong to attrs and may go with it on the next
            // line.
            KeychainItem entry{server, acct ? acct : "", {}, added ? added : ""};
            g_hash_table_unref(attrs);
            // An item whose secret was not loaded stays in the list with empty data.
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                entry.data.assign(bytes, length);
                secret_value_unref(value);
            }
            // A missing stamp parses as 0 and so sorts first; the stable sort keeps the service's
            // order among equal stamps.
            const guint64 order = std::strtoull(entry.added.c_str(), nullptr, 10);
            ordered.emplace_back(order, std::move(entry));
        }
        g_list_free_full(found, g_object_unref);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [created, entry] : ordered)
            items.push_back(std::move(entry));
        return 0;
    }

    int32_t add(const KeychainItem& item) override
    {
        KeychainItem stamped = item;
        // Stamps grow strictly within this object even if the clock stands still or steps back:
        // with a last stamp of 1000 and a clock at 990, the new one is 1001.
        stamped.added = std::to_string(std::max<gint64>(g_get_real_time(), m_lastAdded + 1));
        m_lastAdded = std::strtoll(stamped.added.c_str(), nullptr, 10);
        return store(stamped);
    }
    // The item as found, so its attributes (and the item) stay the same.
    int32_t update(const KeychainItem& item) override { return store(item); }

    // The added attribute is left out, so the item matches whatever its stamp. Finding nothing to
    // clear sets no error and returns 0.
    int32_t remove(const std::string& server, const std::string& account) override
    {
        Attributes attributes(server, &account);
        GError* error = nullptr;
        secret_service_clear_sync(m_service, &kSchema, attributes.table, nullptr, &error);
        if (error) {
            g_error_free(error);
            return kNotAvailable;
        }
        return 0;
    }

private:
    // The service replaces an item whose attributes are all equal. That makes update work with the
    // old stamp, while a different stamp would create a second item.
    int32_t store(const KeychainItem& item)
    {
        Attributes attributes(item.server, &item.account);
        if (!item.added.empty())
            g_hash_table_insert(attributes.table, const_cast<char*>("added"), const_cast<char*>(item.added.c_str()));
        SecretValue* value = secret_value_new(item.data.data(), static_cast<gssize>(item.data.size()),
                                              "application/octet-stream");
        const std::string label = "Tessaro: " + item.server + " (" + item.account + ")";
        GError* error = nullptr;
        const gboolean stored = secret_service_store_sync(m_service, &kSchema, attributes.table,
                                                          SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                          nullptr, &error);
        secret_value_unref(value);
        if (error)
            g_error_free(error);
        return stored ? 0 : kNotAvailable;
    }

    SecretService* m_service;
    gint64 m_lastAdded = 0;
};

// True if the bus address is set or the runtime directory has a socket entry, such as
// /run/user/1000/bus. The error_code overload makes a failing lookup count as absent instead of
// throwing.
bool sessionBusKnown()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

std::unique_ptr<KeychainBackend> makeSecretServiceKeychain()
{
    if (!sessionBusKnown())
        return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error || !service) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    // From here the keychain owns the service reference, so returning null after a failed trial
    // search also releases it.
    auto keychain = std::make_unique<SecretServiceKeychain>(service);
    // A search answers only when a service really runs behind the bus name.
    std::vector<KeychainItem> none;
    // Only the status matters; finding no items is a success.
    if (keychain->find("\x01probe", std::nullopt, none) != 0)
        return nullptr;
    return keychain;
}

}  // namespace security
