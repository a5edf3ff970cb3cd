#pragma once
// What is remembered of one store login: its type, display name, account ID (the e-mail
// address, which names the keychain item) and the OAuth token map. GUI thread only.

#include <QString>
#include <QVariantMap>

#include <string>

class NVBZAccount {
public:
    explicit NVBZAccount(std::string type);
    // From the stored data text; text that is not a JSON object leaves the fields empty.
    // The type argument wins over an "accountType" member of the text.
    NVBZAccount(std::string type, const QString& persistentData);
    virtual ~NVBZAccount();

    // The JSON text stored in the keychain item (four-space indent, keys in ascending order).
    virtual QString GetPersistentData();
    virtual QVariantMap GetTokenMap();
    virtual void SetTokenMap(QVariantMap map);
    virtual void SetDisplayName(QString name);
    virtual const QString& GetDisplayName();

    const std::string accountType;

protected:
    QString displayName;

public:
    // Written by the store service, read by the persistor. Empty: the account cannot be stored.
    QString accountID;

protected:
    QVariantMap tokenMap;
};
