#include "security/KeychainBackend.h"

#include <algorithm>

namespace security {
namespace {

// Items for the life of the process; nothing reaches a file.
class MemoryKeychain final : public KeychainBackend {
public:
    const char* name() const override { return "memory"; }

    int32_t find(const std::string& server, const std::optional<std::string>& account,
                 std::vector<KeychainItem>& items) override
    {
        for (const auto& item : m_items) {
            if (item.server == server && (!account || item.account == *account))
                items.push_back(item);
        }
        return 0;
    }
    int32_t add(const KeychainItem& item) override
    {
        m_items.push_back(item);
        return 0;
    }
    int32_t update(const KeychainItem& item) override
    {
        for (auto& stored : m_items) {
            if (stored.server == item.server && stored.account == item.account)
                stored.data = item.data;
        }
        return 0;
    }
    int32_t remove(const std::string& server, const std::string& account) override
    {
        std::erase_if(m_items, [&](const KeychainItem& i) { return i.server == server && i.account == account; });
        return 0;
    }

private:
    std::vector<KeychainItem> m_items;
};

}  // namespace

std::unique_ptr<KeychainBackend> makeMemoryKeychain()
{
    return std::make_unique<MemoryKeychain>();
}

}  // namespace security
