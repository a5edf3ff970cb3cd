#include "oauth2/O0BaseAuth.h"

#include "oauth2/O0AbstractStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The store of a client that was given none.
class O0MemoryStore final : public O0AbstractStore {
public:
    explicit O0MemoryStore(QObject* parent) : O0AbstractStore(parent) {}
    QString value(const QString& key, const QString& defaultValue) override
    {
        return mValues.value(key, defaultValue);
    }
    void setValue(const QString& key, const QString& value) override { mValues.insert(key, value); }

private:
    QHash<QString, QString> mValues;
};

}  // namespace

O0BaseAuth::O0BaseAuth(QObject* parent, O0AbstractStore* store) : QObject(parent)
{
    setStore(store);
}

O0BaseAuth::~O0BaseAuth() = default;

void O0BaseAuth::setStore(O0AbstractStore* store)
{
    if (store != nullptr) {
        mStore = store;
        return;
    }
    if (mOwnStore == nullptr)
        mOwnStore = new O0MemoryStore(this);
    mStore = mOwnStore;
}

QString O0BaseAuth::storeKey(const char* name) const
{
    return QString::fromLatin1(name) + QLatin1Char('.') + mClientId;
}

QString O0BaseAuth::readValue(const char* name)
{
    return mStore->value(storeKey(name), QString());
}

void O0BaseAuth::writeValue(const char* name, const QString& value)
{
    mStore->setValue(storeKey(name), value);
}

bool O0BaseAuth::linked()
{
    return !readValue("linked").isEmpty();
}

void O0BaseAuth::setLinked(bool value)
{
    const bool old = linked();
    writeValue("linked", value ? QStringLiteral("1") : QString());
    if (old != value)
        emit linkedChanged();
}

QString O0BaseAuth::token()
{
    return readValue("token");
}

void O0BaseAuth::setToken(const QString& value)
{
    writeValue("token", value);
}

QString O0BaseAuth::tokenSecret()
{
    return readValue("tokensecret");
}

void O0BaseAuth::setTokenSecret(const QString& value)
{
    writeValue("tokensecret", value);
}

QVariantMap O0BaseAuth::extraTokens()
{
    const QString text = readValue("extratokens");
    if (text.isEmpty())
        return {};
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

void O0BaseAuth::setExtraTokens(const QVariantMap& value)
{
    writeValue("extratokens",
               value.isEmpty() ? QString()
                               : QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value))
                                                       .toJson(QJsonDocument::Compact)));
}
