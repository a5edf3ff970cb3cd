/*
 * A settings store for the O2 library that reads and writes a variant map in memory, either its
 * own or one lent by the caller.
 */
#include "store/NVBZAuthInMemorySettingsStore.h"

// The map is used in place: it must outlive the store, and the caller sees each write.
NVBZAuthInMemorySettingsStore::NVBZAuthInMemorySettingsStore(QVariantMap* map, QObject* parent)
    : O0AbstractStore(parent), mMap(map)
{
}

NVBZAuthInMemorySettingsStore::NVBZAuthInMemorySettingsStore(QObject* parent)
    : O0AbstractStore(parent), mMap(&mOwnMap)
{
}

void NVBZAuthInMemorySettingsStore::setGroupKey(const QString& groupKey)
{
    if (groupKey == mGroupKey)
        return;
    mGroupKey = groupKey;
    emit groupKeyChanged();
}

QString NVBZAuthInMemorySettingsStore::fullKey(const QString& key) const
{
    // Group "a" and key "token" give "a/token". Entries written under another group stay in the
    // map but are not found.
    return mGroupKey.isEmpty() ? key : mGroupKey + QLatin1Char('/') + key;
}

QString NVBZAuthInMemorySettingsStore::value(const QString& key, const QString& defaultValue)
{
    const auto found = mMap->constFind(fullKey(key));
    return found == mMap->constEnd() ? defaultValue : found->toString();
}

void NVBZAuthInMemorySettingsStore::setValue(const QString& key, const QString& value)
{
    mMap->insert(fullKey(key), QVariant(value));
}
