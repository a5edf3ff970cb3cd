#pragma once
// The in-memory list of store accounts, loaded once from a persistor; saving and removing write
// through at once. The list holds plain pointers and never deletes an account. GUI thread only.

#include <memory>
#include <string>
#include <vector>

class NVBZAccount;
class NVBZAccountPersistor;

class NVBZAccountManager {
public:
    explicit NVBZAccountManager(std::shared_ptr<NVBZAccountPersistor> persistor);
    // The listed accounts belong to the manager and go with it.
    ~NVBZAccountManager();
    NVBZAccountManager(const NVBZAccountManager&) = delete;
    NVBZAccountManager& operator=(const NVBZAccountManager&) = delete;

    void LoadAllAccounts();
    NVBZAccount* GetFirstAccountOfType(const std::string& type);
    // Writes the account and keeps it listed (the session goes on even when the write fails).
    // Returns whether the write succeeded.
    bool SaveAccount(NVBZAccount* account);
    // Deletes the account's item and drops it from the list. When the delete fails the account
    // stays listed and false is returned; the caller keeps ownership either way.
    bool RemoveAccount(NVBZAccount* account);

    const std::vector<NVBZAccount*>& Accounts() const { return accounts; }

private:
    std::shared_ptr<NVBZAccountPersistor> persistor;
    bool loaded = false;
    std::vector<NVBZAccount*> accounts;
};
