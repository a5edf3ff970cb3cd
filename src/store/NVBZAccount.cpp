/*
 * Keeps one login's fields and turns them into JSON text and back. The text from GetPersistentData
 * can be given to the second constructor to restore the display name, ID and tokens.
 */
#include "store/NVBZAccount.h"

#include <QJsonDocument>
#include <QJsonObject>

NVBZAccount::NVBZAccount(std::string type) : accountType(std::move(type)) {}

NVBZAccount::NVBZAccount(std::string type, const QString& persistentData) : accountType(std::move(type))
{
    // No parse check is needed: failed parsing yields an empty object, and a missing or non-string
    // member reads as an empty string.
    const QJsonObject object = QJsonDocument::fromJson(persistentData.toUtf8()).object();
    displayName = object.value(QStringLiteral("displayName")).toString();
    accountID = object.value(QStringLiteral("accountID")).toString();
    tokenMap = object.value(QStringLiteral("tokenMap")).toObject().toVariantMap();
}

NVBZAccount::~NVBZAccount() = default;

QString NVBZAccount::GetPersistentData()
{
    // QJsonObject keeps its keys sorted, which gives the stored order.
    QVariantMap map;
    map.insert(QStringLiteral("accountID"), accountID);
    map.insert(QStringLiteral("accountType"), QString::fromStdString(accountType));
    map.insert(QStringLiteral("displayName"), displayName);
    // The token map is nested as an object of its own, which is the form the constructor reads
    // back.
    map.insert(QStringLiteral("tokenMap"), tokenMap);
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented));
}

// Returns a copy; changes to it reach the account only through SetTokenMap.
QVariantMap NVBZAccount::GetTokenMap()
{
    return tokenMap;
}

void NVBZAccount::SetTokenMap(QVariantMap map)
{
    tokenMap = std::move(map);
}

void NVBZAccount::SetDisplayName(QString name)
{
    displayName = std::move(name);
}

const QString& NVBZAccount::GetDisplayName()
{
    return displayName;
}
