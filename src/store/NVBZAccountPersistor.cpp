/*
 * Holds the loading blocks by type and collects the accounts of every registered type into one
 * list. How a single type is loaded is left to the derived class.
 */
#include "store/NVBZAccountPersistor.h"

NVBZAccountPersistor::~NVBZAccountPersistor() = default;

std::vector<NVBZAccount*> NVBZAccountPersistor::LoadAllAccounts()
{
    std::vector<NVBZAccount*> all;
    // Copy the types first: a block may register others.
    std::vector<std::string> types;
    for (const auto& [type, block] : loadingBlocks)
        types.push_back(type);
    // Types registered during this loop are not loaded until the next call.
    for (const auto& type : types) {
        auto accounts = LoadAllAccountsOfType(type);
        all.insert(all.end(), accounts.begin(), accounts.end());
    }
    return all;
}

void NVBZAccountPersistor::RegisterAccountLoadingBlockForType(const std::string& type, LoadingBlock block)
{
    loadingBlocks[type] = std::move(block);
}
