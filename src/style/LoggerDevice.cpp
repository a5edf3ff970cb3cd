#include "style/LoggerDevice.h"

#include <cstring>

NQULoggerDevice::NQULoggerDevice(QObject* parent) : QIODevice(parent) {}

NQULoggerDevice::~NQULoggerDevice() = default;

void NQULoggerDevice::setSink(Sink sink)
{
    m_sink = std::move(sink);
}

bool NQULoggerDevice::isSequential() const
{
    return true;
}

bool NQULoggerDevice::open(OpenMode mode)
{
    setOpenMode(mode);
    return true;
}

void NQULoggerDevice::close()
{
    flushSpool(true);
    setOpenMode(NotOpen);
}

void NQULoggerDevice::hand(const QByteArray& line)
{
    if (m_sink)
        m_sink(line);
}

void NQULoggerDevice::flushSpool(bool rest)
{
    qsizetype start = 0;
    for (qsizetype end = m_spool.indexOf('\n'); end >= 0; end = m_spool.indexOf('\n', start)) {
        hand(m_spool.sliced(start, end - start));
        start = end + 1;
    }
    m_spool.remove(0, start);
    if (rest && !m_spool.isEmpty()) {
        hand(m_spool);
        m_spool.clear();
    }
}

qint64 NQULoggerDevice::readData(char*, qint64)
{
    return 0;
}

qint64 NQULoggerDevice::writeData(const char* data, qint64 size)
{
    const qint64 count = size < 0 ? qint64(std::strlen(data)) : size;
    m_spool.append(data, count);
    flushSpool(false);
    return size;
}
