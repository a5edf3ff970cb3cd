#pragma once
// Where accounts are kept between runs. Loading blocks turn stored data into accounts of a
// type. GUI thread only.

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class NVBZAccount;

class NVBZAccountPersistor {
public:
    using LoadingBlock = std::function<NVBZAccount*(const QString& data)>;

    virtual ~NVBZAccountPersistor();
    // For each registered type in ascending order, that type's accounts. New objects, owned by the caller.
    virtual std::vector<NVBZAccount*> LoadAllAccounts();
    virtual bool WriteAccount(NVBZAccount* account) = 0;
    virtual bool DeleteAccount(NVBZAccount* account) = 0;
    virtual std::vector<NVBZAccount*> LoadAllAccountsOfType(std::string type) = 0;

    // Replaces an earlier block of the type.
    void RegisterAccountLoadingBlockForType(const std::string& type, LoadingBlock block);

protected:
    std::map<std::string, LoadingBlock> loadingBlocks;
};
