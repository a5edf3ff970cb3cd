#pragma once
// Accounts as internet-password items of the keychain: server "<base>/<client id>", account
// the account ID, data the account's JSON text. GUI thread only. Never logs item data.

#include "store/NVBZAccountPersistor.h"

#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFString.h"

class NVBZKeychainAccountPersistor : public NVBZAccountPersistor {
public:
    // One trailing "/" of the base address is dropped.
    NVBZKeychainAccountPersistor(const QString& baseUrl, const QString& clientId);

    bool WriteAccount(NVBZAccount* account) override;
    // True when no item of the account is left (a missing item included).
    bool DeleteAccount(NVBZAccount* account) override;
    std::vector<NVBZAccount*> LoadAllAccountsOfType(std::string type) override;

    QString GetKeychainEntryServerAttribute() const;
    // The item's attributes and data (Create rule), or null.
    CFDictionaryRef CopyKeychainEntryForAccountWithID(CFStringRef accountID);
    NVBZAccount* LoadAccountWithID(const std::string& type, CFStringRef accountID);
    bool UpdateAccount(NVBZAccount* account);

private:
    QString baseUrl;
    QString clientId;
};
