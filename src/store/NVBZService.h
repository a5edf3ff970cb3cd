// The abstract store service: its environment, endpoint addresses, the builders of its OAuth
// client and request queue, and how an account is filled from a login.
//
// Threads: the GUI thread.
#pragma once

#include "store/NVBZEnvironment.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class NVBZAccount;
class NVBZOAuthRequestor;
class O2;
class QNetworkAccessManager;

class NVBZService : public QObject {
    Q_OBJECT

public:
    explicit NVBZService(QObject* parent = nullptr);

    NVBZ::Environment GetCurrentEnvironment() const { return currentEnvironment; }
    void SetCurrentEnvironment(NVBZ::Environment environment) { currentEnvironment = environment; }

    virtual QString GetCurrentAPIBaseURLString() = 0;
    virtual QString GetCurrentOAuthRequestURLString() = 0;
    virtual QString GetCreateAccountRequestURLString() = 0;
    virtual QString GetLogoutRequestURLString() = 0;
    // The OAuth client, keeping its entries in *tokenMap (which outlives it).
    virtual O2* BuildO2(QVariantMap* tokenMap, QNetworkAccessManager* manager, QObject* parent) = 0;
    virtual NVBZOAuthRequestor* BuildRequestor(QNetworkAccessManager* manager, O2* authenticator,
                                               QObject* parent) = 0;
    virtual void UpdateAccountWithOAuthResponse(NVBZAccount* account, const QVariantMap& tokenMap) = 0;

    // The claims of a token in the three-part dotted form (header.payload.signature); empty
    // when it has another form or its payload is no JSON object. The signature is not checked.
    static QVariantMap GetVariantMapFromToken(const QString& token);

protected:
    NVBZ::Environment currentEnvironment = NVBZ::Production;
};
