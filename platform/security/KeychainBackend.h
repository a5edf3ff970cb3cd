#pragma once
// Storage behind the keychain items: the Secret Service or memory. Private to this folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace security {

struct KeychainItem {
    std::string server;
    std::string account;
    std::string data;  // bytes
    std::string added;  // backend's own ordering key, kept by update
};

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    virtual const char* name() const = 0;
    // Items of the server (and the account when it is set), in the order they were added.
    // Returns a status (0, or a negative keychain status).
    virtual int32_t find(const std::string& server, const std::optional<std::string>& account,
                         std::vector<KeychainItem>& items) = 0;
    virtual int32_t add(const KeychainItem& item) = 0;  // the caller checked for a duplicate
    virtual int32_t update(const KeychainItem& item) = 0;
    virtual int32_t remove(const std::string& server, const std::string& account) = 0;
};

std::unique_ptr<KeychainBackend> makeMemoryKeychain();
// Null when no Secret Service answers on the session bus.
std::unique_ptr<KeychainBackend> makeSecretServiceKeychain();

}  // namespace security
