// The download tests' loopback file server (download_test_server.py) and small file helpers.
#pragma once

#include "store/tests/StoreTestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

// Stands in the global namespace, where QString lives, because googletest finds PrintTo by
// argument-dependent lookup; inside storetest it would not be picked up.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace storetest {

class DownloadServer : public LoopbackServer {
public:
    DownloadServer() : LoopbackServer(DOWNLOAD_TEST_SERVER, "download test server") {}
    // A derived destructor runs before its base's, so both flags are set before LoopbackServer's
    // own teardown begins.
    ~DownloadServer()
    {
        touch(QStringLiteral("release"));  // no request stays parked in a pause
        touch(QStringLiteral("reset"));
    }

    QUrl url(const QString& name) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(name)); }

    // A file of random bytes offered under the name; returns its bytes.
    QByteArray addFile(const QString& name, int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeding by size makes the bytes repeatable: two files of equal size have equal content
        // whatever their names, so files that must differ need different sizes. The product wraps
        // at 32 bits; size 2 gives the seed 1013904226.
        QRandomGenerator generator(static_cast<quint32>(size) * 2654435761u);
        for (char& c : bytes)
            c = static_cast<char>(generator.generate() & 0xFF);
        QFile file(served(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return bytes;
    }
    QString served(const QString& name) const { return statePath(QStringLiteral("files/") + name); }
    // The file's time as Last-Modified gives it: whole seconds.
    QDateTime modified(const QString& name) const
    {
        return QDateTime::fromSecsSinceEpoch(QFileInfo(served(name)).lastModified().toSecsSinceEpoch());
    }

    void touch(const QString& flag) const
    {
        // Opening for writing creates the flag file or empties an existing one, so setting a flag
        // twice is harmless.
        QFile file(statePath(flag));
        file.open(QIODevice::WriteOnly);
    }
    void remove(const QString& flag) const { QFile::remove(statePath(flag)); }

    // Requests so far as "METHOD /path" or "METHOD /path range".
    QStringList requests() const
    {
        QStringList result;
        for (const QJsonObject& r : loggedRequests()) {
            QString line = r.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                           r.value(QStringLiteral("path")).toString();
            // A range that is absent or null is not a string and leaves the line at "METHOD
            // /path".
            if (r.value(QStringLiteral("range")).isString())
                line += QLatin1Char(' ') + r.value(QStringLiteral("range")).toString();
            result << line;
        }
        return result;
    }
};

inline QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    // The empty result cannot equal a real digest, which has 64 hex digits even for an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

inline void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The bytes must leave QFile's buffer before the time is set; written at close, they would
    // move the modification time forward again.
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

}  // namespace storetest
