// The download tests' loopback file server (download_test_server.py) and small file helpers.
#pragma once

#include "store/tests/StoreTestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace storetest {

class DownloadServer {
public:
    DownloadServer()
    {
        QDir(mDir.path()).mkpath(QStringLiteral("files"));
        mProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        mProcess.setArguments({QStringLiteral(DOWNLOAD_TEST_SERVER), mDir.path()});
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start();
        if (!mProcess.waitForStarted(30000) || !mProcess.waitForReadyRead(30000)) {
            ADD_FAILURE() << "download test server did not start";
            return;
        }
        mPort = mProcess.readLine().trimmed().toUShort();
    }
    ~DownloadServer()
    {
        touch(QStringLiteral("release"));  // no request stays parked in a pause
        touch(QStringLiteral("reset"));
        mProcess.kill();
        mProcess.waitForFinished(30000);
    }

    QUrl url(const QString& name) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(mPort).arg(name)); }

    // A file of random bytes offered under the name; returns its bytes.
    QByteArray addFile(const QString& name, int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(static_cast<quint32>(size) * 2654435761u);
        for (char& c : bytes)
            c = static_cast<char>(generator.generate() & 0xFF);
        QFile file(served(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return bytes;
    }
    QString served(const QString& name) const { return mDir.filePath(QStringLiteral("files/") + name); }
    // The file's time as Last-Modified gives it: whole seconds.
    QDateTime modified(const QString& name) const
    {
        return QDateTime::fromSecsSinceEpoch(QFileInfo(served(name)).lastModified().toSecsSinceEpoch());
    }

    void setConfig(const QJsonObject& config)
    {
        QSaveFile file(mDir.filePath(QStringLiteral("config.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(config).toJson());
        file.commit();
    }
    void touch(const QString& flag) const
    {
        QFile file(mDir.filePath(flag));
        file.open(QIODevice::WriteOnly);
    }
    void remove(const QString& flag) const { QFile::remove(mDir.filePath(flag)); }

    // Requests so far as "METHOD /path" or "METHOD /path range".
    QStringList requests() const
    {
        QStringList result;
        QFile file(mDir.filePath(QStringLiteral("requests.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        while (!file.atEnd()) {
            const QJsonObject r = QJsonDocument::fromJson(file.readLine()).object();
            QString line = r.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                           r.value(QStringLiteral("path")).toString();
            if (r.value(QStringLiteral("range")).isString())
                line += QLatin1Char(' ') + r.value(QStringLiteral("range")).toString();
            result << line;
        }
        return result;
    }
    void clearRequests() const { QFile::remove(mDir.filePath(QStringLiteral("requests.jsonl"))); }

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    quint16 mPort = 0;
};

inline QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString& path)
{
    QFile file(path);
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
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

}  // namespace storetest
