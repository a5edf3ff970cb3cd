// The OAuth client's store over a QVariantMap that belongs to the caller (the service
// instance's token map), so the caller always sees the client's current entries.
//
// Threads: the thread of the OAuth client (the GUI thread).
#pragma once

#include "oauth2/O0AbstractStore.h"

#include <QVariantMap>

class NVBZAuthInMemorySettingsStore : public O0AbstractStore {
    Q_OBJECT
    Q_PROPERTY(QString groupKey READ groupKey WRITE setGroupKey NOTIFY groupKeyChanged)

public:
    // The map is not owned and must outlive the store.
    NVBZAuthInMemorySettingsStore(QVariantMap* map, QObject* parent);
    // Works on an empty map of its own.
    explicit NVBZAuthInMemorySettingsStore(QObject* parent);

    QString groupKey() const { return mGroupKey; }
    void setGroupKey(const QString& groupKey);

    QString value(const QString& key, const QString& defaultValue = QString()) override;
    void setValue(const QString& key, const QString& value) override;

signals:
    void groupKeyChanged();

private:
    QString fullKey(const QString& key) const;

    QString mGroupKey;
    QVariantMap mOwnMap;
    QVariantMap* mMap;
};
