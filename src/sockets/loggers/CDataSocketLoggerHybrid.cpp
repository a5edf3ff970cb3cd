/*
 * Carries log text to sockets and socket frames to log text. In the hybrid, WriteLogBytes formats
 * a line and ForwardString writes it to the push face, while DoWrite goes the other way and hands
 * written frames to WriteLogBytes; reads mirror this. Each derived class breaks that circle at one
 * end: CSocketLogger overrides the Do methods to reach a real source and destination, and
 * CDataLoggerSocket overrides the log methods to reach an inner logger. Known positions advance
 * with the traffic, and unknown ones stay unknown.
 */
#include "sockets/loggers/CDataSocketLoggerHybrid.h"

#include "sockets/core/SocketResults.h"
#include "sockets/loggers/CDataLoggerSocket.h"
#include "sockets/loggers/CSocketLogger.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <cstring>

namespace {

const char* HybridTag(CRelayLogLevel level)
{
    switch (level) {
    case 1: return "Bin:";
    case 2: return "V:";
    case 4: return "WARNING:";
    case 5: return "ERROR:";
    default: return "";
    }
}

}  // namespace

CDataSocketLoggerHybrid::CDataSocketLoggerHybrid(const CDataTraits& traits, CRelayLogLevel dataLevel, const char* name,
                                                 CRelayLogLevel minimumLevel, CRelayLogLevel maximumLevel,
                                                 unsigned flags, int sizeThreshold, Int64 logWritePosition,
                                                 Int64 logReadPosition, Int64 pushPosition, Int64 pullPosition)
    : CDataPullSocket(traits), CDataPushSocket(traits), m_pullPosition(pullPosition), m_pushPosition(pushPosition),
      m_logReadPosition(logReadPosition), m_logWritePosition(logWritePosition), m_minimumLevel(minimumLevel),
      m_maximumLevel(maximumLevel), m_dataLevel(dataLevel), m_sizeThreshold(sizeThreshold), m_flags(flags),
      m_name(name != nullptr ? name : ""), m_hasName(name != nullptr)
{
}

// Filtered or empty input returns its own length, so a caller cannot tell it from text that was
// written.
int CDataSocketLoggerHybrid::WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes,
                                           int length) const
{
    if (level < m_minimumLevel || level > m_maximumLevel || length <= 0 || bytes == nullptr)
        return length;
    int failure = 0;
    // Binary data and frames larger than one byte go out unchanged: a prefix or line end of
    // arbitrary length would shift the frame boundaries.
    if (level == 1 || PushFrameSize() != 1) {
        failure = ForwardString(bytes, length);
    } else {
        CRelayBuffer line;
        if (m_hasName)
            line.AddString(m_name.c_str());
        if ((m_flags & 2) != 0)
            line.AddString(HybridTag(level));
        if ((m_flags & 1) != 0 && source != nullptr) {
            line.AddString(source);
            line.AddString(": ");
        }
        line.AddString(bytes, length);
        line.AddString("\n");
        failure = ForwardString(line.GetText(), line.GetLength());
    }
    // ForwardString reports success as 0, while a logger's caller expects the length it passed in.
    return failure < 0 ? failure : length;
}

int CDataSocketLoggerHybrid::ForwardString(const char* text, int length) const
{
    if (text == nullptr)
        return 0;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    const int32_t size = PushFrameSize();
    // Only whole frames are written: 10 bytes with 4-byte frames make 2 frames, and the last 2
    // bytes are dropped without an error.
    const Int64 frames = size > 0 ? length / size : 0;
    if (frames <= 0)
        return 0;
    // Logging is const in the relay interface but writing to a socket is not, hence the cast; the
    // position and the failure count are mutable for the same reason.
    auto& self = const_cast<CDataSocketLoggerHybrid&>(*this);
    CSidebandList bands;
    const CSocketWriteRequest w(CFramePointer(self.CDataPushSocket::GetDataTraits(), const_cast<char*>(text)), frames,
                                &bands, 0, m_logWritePosition);
    int32_t result = 0;
    // Exceptions end here and become result codes, because logging must not throw into the code
    // that logs.
    try {
        self.CDataPushSocket::Write(w);
        result = w.result;
    } catch (int32_t code) {
        result = code;
    } catch (...) {
        result = kSocketIOError;
    }
    // Advances by the frames offered, whatever the result: from 100, a write of 20 frames leads to
    // 120 even if it failed.
    if (m_logWritePosition != kInt64Unknown)
        m_logWritePosition += frames;
    if (result < 0) {
        m_failures.fetch_add(1);
        return result;
    }
    return 0;
}

int CDataSocketLoggerHybrid::ReadLogBytes(char* buffer, int size) const
{
    const int32_t frameSize = PullFrameSize();
    const Int64 frames = frameSize > 0 && size > 0 ? size / frameSize : 0;
    if (frames <= 0 || buffer == nullptr)
        return 0;
    auto& self = const_cast<CDataSocketLoggerHybrid&>(*this);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(self.CDataPullSocket::GetDataTraits(), buffer), frames, &bands, 0,
                               m_logReadPosition);
    try {
        self.CDataPullSocket::Read(r);
    } catch (int32_t code) {
        m_failures.fetch_add(1);
        return code;
    }
    // End of stream and a timeout are normal ways for a read to end, so they are not counted as
    // failures, and frames that did arrive are still returned below.
    if (r.result < 0 && r.result != kSocketEndOfStream && r.result != kSocketTimedOut) {
        m_failures.fetch_add(1);
        return r.result;
    }
    if (r.done < 1)
        return 0;
    // Unlike the write position, this moves only by the frames actually delivered.
    if (m_logReadPosition != kInt64Unknown)
        m_logReadPosition += r.done;
    return static_cast<int>(r.done * frameSize);
}

int CDataSocketLoggerHybrid::MiscQuery(void* pointer, unsigned int selector, int, void*)
{
    // A null pointer still returns 0, so a caller can ask whether the face exists without taking
    // it.
    if (selector == 1) {
        if (pointer != nullptr)
            *static_cast<CCountedPtr<CDataPullSocket>*>(pointer) = static_cast<CDataPullSocket*>(this);
        return 0;
    }
    if (selector == 0) {
        if (pointer != nullptr)
            *static_cast<CCountedPtr<CDataPushSocket>*>(pointer) = static_cast<CDataPushSocket*>(this);
        return 0;
    }
    return -1;
}

Int64 CDataSocketLoggerHybrid::DoWrite(const CSocketWriteRequest& w)
{
    // Frames are taken strictly in sequence: a request either leaves its position unknown or names
    // exactly the next one.
    if (w.position != kInt64Unknown && w.position != m_pushPosition) {
        w.SetResult(kSocketParameterError, 0, false);
        return w.Emit();
    }
    const Int64 bytes = static_cast<Int64>(PushFrameSize()) * w.requested;
    // WriteLogBytes takes an int length, so the 64-bit product is checked before it is narrowed.
    if (bytes > 0 && bytes <= 0x7FFFFFFF) {
        // With a threshold of 512, a write of 511 bytes is logged at m_dataLevel and one of 512 at
        // level 1.
        const CRelayLogLevel level = m_sizeThreshold < 0 || bytes < m_sizeThreshold ? m_dataLevel : 1;
        WriteLogBytes(GetName(), level, static_cast<const char*>(w.buffer.GetRawAddress()), static_cast<int>(bytes));
        if (m_pushPosition != kInt64Unknown)
            m_pushPosition += w.requested;
    }
    // The writer sees its frames accepted even if the logger filtered them out or failed.
    w.SetResult(0, w.requested, false);
    return w.Emit();
}

Int64 CDataSocketLoggerHybrid::DoRead(const CSocketReadRequest& r)
{
    if (r.position != kInt64Unknown && r.position != m_pullPosition) {
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    const int32_t size = PullFrameSize();
    const Int64 bytes = static_cast<Int64>(size) * r.requested;
    Int64 frames = 0;
    if (bytes > 0 && bytes <= 0x7FFFFFFF) {
        const int got = ReadLogBytes(static_cast<char*>(r.buffer.address), static_cast<int>(bytes));
        // Converts bytes back to whole frames; a failure code or 0 from ReadLogBytes delivers no
        // frames.
        frames = size > 0 && got > 0 ? got / size : 0;
        if (frames > 0 && m_pullPosition != kInt64Unknown)
            m_pullPosition += frames;
    }
    r.SetResult(0, frames, false);
    return r.Emit();
}

CSocketLogger::~CSocketLogger()
{
    m_source = nullptr;
    m_destination = nullptr;
}

Int64 CSocketLogger::DoRead(const CSocketReadRequest& r)
{
    // The request is passed on as it is, so the frame sizes must match: 100 frames of 2 bytes
    // leave room for 200 bytes, but a source with 4-byte frames would fill 400.
    if (!m_source || m_source->GetFrameSize() != PullFrameSize()) {
        r.SetResult(m_source ? kSocketParameterError : kSocketStateError, 0, false);
        return r.Emit();
    }
    return m_source->Read(r);
}

Int64 CSocketLogger::DoGetFrameCount() const
{
    return m_source ? m_source->GetFrameCount() : kInt64Unknown;
}

Int64 CSocketLogger::DoWrite(const CSocketWriteRequest& w)
{
    // Text logged through ForwardString arrives here too, so a missing destination shows up as the
    // result of that log write.
    if (!m_destination || m_destination->GetFrameSize() != PushFrameSize()) {
        w.SetResult(m_destination ? kSocketParameterError : kSocketStateError, 0, false);
        return w.Emit();
    }
    return m_destination->Write(w);
}

int32_t CSocketLogger::DoFlush(bool final)
{
    if (!m_destination)
        return kSocketStateError;
    m_destination->Flush(final);
    return 0;
}

// Bypasses the hybrid's formatting, so the level range, name and tag flags given to this socket do
// not act here; the inner logger gets the raw arguments. Without one, returning the length reports
// success.
int CDataLoggerSocket::WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const
{
    return m_inner ? m_inner->WriteLogBytes(source, level, bytes, length) : length;
}

CCountedPtr<CRelayLogger> CDataLoggerSocket::GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                                          bool flag2) const
{
    return m_inner ? m_inner->GetSubLogger(channel, name, flag1, flag2) : nullptr;
}

void CDataLoggerSocket::CrashWorthyError() const
{
    if (m_inner)
        m_inner->CrashWorthyError();
}

int CDataLoggerSocket::ReadLogBytes(char* buffer, int size) const
{
    // Without an inner logger the 0 makes DoRead deliver no frames.
    return m_inner ? m_inner->ReadLogBytes(buffer, size) : 0;
}

int CDataLoggerSocket::MiscQuery(void* pointer, unsigned int selector, int value, void* result)
{
    // Selectors 0 and 1 must yield this socket's own faces; passed on, they could yield those of
    // the inner logger.
    if (selector <= 1)
        return CDataSocketLoggerHybrid::MiscQuery(pointer, selector, value, result);
    return m_inner ? m_inner->MiscQuery(pointer, selector, value, result) : -1;
}
