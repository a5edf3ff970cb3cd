// A write-only sequential device that hands what is written to a sink, one line at a time
// (without its "\n"). Without a sink, complete lines are dropped.
// Threads: the thread that writes to it.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

class NQULoggerDevice : public QIODevice {
    Q_OBJECT
public:
    using Sink = std::function<void(const QByteArray&)>;

    Q_INVOKABLE explicit NQULoggerDevice(QObject* parent = nullptr);
    ~NQULoggerDevice() override;

    void setSink(Sink sink);

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;

    // Hands every complete line to the sink; with rest also what is left after the last one.
    void flushSpool(bool rest);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void hand(const QByteArray& line);

    Sink m_sink;
    QByteArray m_spool;
};
