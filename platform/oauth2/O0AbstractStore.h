// The abstract key-value store in which an OAuth client keeps what it knows about a login.
//
// Threads: every member is called on the thread of the OAuth client that uses the store.
#pragma once

#include <QObject>
#include <QString>

class O0AbstractStore : public QObject {
    Q_OBJECT

public:
    explicit O0AbstractStore(QObject* parent = nullptr) : QObject(parent) {}

    // The stored text for the key, or the default when there is none.
    virtual QString value(const QString& key, const QString& defaultValue = QString()) = 0;
    // Stores the text under the key, replacing an earlier one.
    virtual void setValue(const QString& key, const QString& value) = 0;
};
