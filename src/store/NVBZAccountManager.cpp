/*
 * Keeps the loaded accounts in memory and passes each save or removal to the persistor. Lookup by
 * type loads the list on first use. Accounts are compared by pointer, so two objects for the same
 * login count as two entries.
 */
#include "store/NVBZAccountManager.h"

#include "store/NVBZAccount.h"
#include "store/NVBZAccountPersistor.h"

#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NPL_DBG_MODULE("Store");

NVBZAccountManager::NVBZAccountManager(std::shared_ptr<NVBZAccountPersistor> persistor)
    : persistor(std::move(persistor))
{
}

NVBZAccountManager::~NVBZAccountManager()
{
    // Deletes whatever is still listed, so a saved account must not be deleted elsewhere unless it
    // was removed first.
    for (NVBZAccount* account : accounts)
        delete account;
}

void NVBZAccountManager::LoadAllAccounts()
{
    // A second load would replace the list with new objects and lose the pointers to the old ones.
    if (loaded)
        return;
    accounts = persistor->LoadAllAccounts();
    loaded = true;
    NPL_INF("Restored '%zu' accounts from persistent storage", accounts.size());
}

NVBZAccount* NVBZAccountManager::GetFirstAccountOfType(const std::string& type)
{
    // Callers need not load first; after the first time this returns at once.
    LoadAllAccounts();
    for (NVBZAccount* account : accounts) {
        if (account->accountType == type)
            return account;
    }
    return nullptr;
}

bool NVBZAccountManager::SaveAccount(NVBZAccount* account)
{
    const bool written = persistor->WriteAccount(account);
    // Saving a listed account again must not add it twice, or the destructor would delete it
    // twice.
    if (std::find(accounts.begin(), accounts.end(), account) == accounts.end())
        accounts.push_back(account);
    return written;
}

bool NVBZAccountManager::RemoveAccount(NVBZAccount* account)
{
    // An account without an ID never had an item, so there is nothing left to delete.
    if (!persistor->DeleteAccount(account) && !account->accountID.isEmpty()) {
        NPL_ERR("[BZ] account kept: its keychain item could not be deleted");
        return false;
    }
    // Only the pointer leaves the list; the object stays alive and is from now on the caller's to
    // delete.
    if (auto it = std::find(accounts.begin(), accounts.end(), account); it != accounts.end())
        accounts.erase(it);
    return true;
}
