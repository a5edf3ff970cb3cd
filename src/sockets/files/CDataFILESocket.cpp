/*
 * Reads and writes raw frames through a stdio FILE, opened by path or handed in already open. The
 * path constructors and the Make forms share DoOpenFile; on a null stream the constructors throw,
 * while Make returns null. Reads, writes and Tell use the stream's one file position, so a request
 * without a position carries on where the last operation stopped. Positions are frame numbers and
 * become byte offsets only in Seek.
 */
#include "sockets/files/CDataFILESocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/relay/CRelayBuffer.h"

#include <cstring>
#include <new>

namespace {

const char* ModeOf(const char* mode)
{
    // With "ab+" stdio puts each write at the end of the file, whatever position was sought
    // before.
    return mode == nullptr ? "ab+" : mode;
}

bool IsLogMode(const char* mode)
{
    return mode != nullptr && std::strcmp(mode, "$LOG") == 0;
}

// Lets a constructor check the stream inside its initialiser list; when it throws there, the
// destructor of this class does not run.
FILE* OpenChecked(FILE* file)
{
    if (file == nullptr)
        NPLThrow(kSocketIOError);
    return file;
}

}  // namespace

FILE* CDataFILESocket::DoOpenFile(const char* path, const char* mode)
{
    if (path == nullptr)
        return nullptr;
    if (IsLogMode(mode)) {
        // "rb+" keeps the contents of an existing file but fails when there is none, and "wb+"
        // then creates it. The other order would empty an existing file.
        FILE* file = NplFile_fopen(path, "rb+");
        return file != nullptr ? file : NplFile_fopen(path, "wb+");
    }
    return NplFile_fopen(path, ModeOf(mode));
}

FILE* CDataFILESocket::DoOpenFile(_NoPathConversion, const char* path, const char* mode)
{
    if (path == nullptr)
        return nullptr;
    if (IsLogMode(mode)) {
        FILE* file = std::fopen(path, "rb+");
        return file != nullptr ? file : std::fopen(path, "wb+");
    }
    return std::fopen(path, ModeOf(mode));
}

void CDataFILESocket::DoCloseFile(FILE* file)
{
    if (file != nullptr)
        std::fclose(file);
}

bool CDataFILESocket::Rename(const char* from, const char* to)
{
    return std::rename(from, to) == 0;
}

bool CDataFILESocket::Remove(const char* path)
{
    return std::remove(path) == 0;
}

CDataFILESocket::CDataFILESocket(const char* path, const char* mode, int frameSize, bool flushEachWrite)
    : CDataFILESocket(OpenChecked(DoOpenFile(path, mode)), true, frameSize, flushEachWrite)
{
}

CDataFILESocket::CDataFILESocket(_NoPathConversion tag, const char* path, const char* mode, int frameSize,
                                 bool flushEachWrite)
    : CDataFILESocket(OpenChecked(DoOpenFile(tag, path, mode)), true, frameSize, flushEachWrite)
{
}

// Both bases get the same frame size, so FrameSize, which asks the pull side, holds for writes as
// well.
CDataFILESocket::CDataFILESocket(FILE* file, bool owned, int frameSize, bool flushEachWrite)
    : CDataPullSocket(CDataTraits::Raw(frameSize)), CDataPushSocket(CDataTraits::Raw(frameSize)),
      m_file(OpenChecked(file)), m_owned(owned), m_flushEachWrite(flushEachWrite)
{
}

CDataFILESocket::~CDataFILESocket()
{
    // A borrowed stream stays open for whoever handed it in.
    if (m_owned)
        DoCloseFile(m_file);
}

static CCountedPtr<CDataFILESocket> MakeOn(FILE* file, int frameSize, bool flushEachWrite)
{
    if (file == nullptr)
        return nullptr;
    try {
        return CCountedPtr<CDataFILESocket>(new CDataFILESocket(file, true, frameSize, flushEachWrite));
    } catch (...) {
        // No socket came into being to own the stream, so it is closed here; otherwise a failed
        // allocation would leak it.
        CDataFILESocket::DoCloseFile(file);
        return nullptr;
    }
}

CCountedPtr<CDataFILESocket> CDataFILESocket::Make(const char* path, const char* mode, int frameSize,
                                                   bool flushEachWrite)
{
    return MakeOn(DoOpenFile(path, mode), frameSize, flushEachWrite);
}

CCountedPtr<CDataFILESocket> CDataFILESocket::Make(_NoPathConversion tag, const char* path, const char* mode,
                                                   int frameSize, bool flushEachWrite)
{
    return MakeOn(DoOpenFile(tag, path, mode), frameSize, flushEachWrite);
}

Int64 CDataFILESocket::Tell() const
{
    const int32_t size = FrameSize();
    if (size == 0)
        return 0;
    // Rounds down to a whole frame: byte 10 at frame size 4 is frame 2.
    return NplFile_ftell(m_file) / size;
}

bool CDataFILESocket::Seek(Int64 position, int whence) const
{
    // The frame size is widened to 64 bits before the product, so offsets beyond 2 GB do not
    // overflow. The position counts in frames for each whence.
    return NplFile_fseek(m_file, static_cast<int64_t>(FrameSize()) * position, whence) == 0;
}

void CDataFILESocket::GetDescription(CRelayBuffer& buffer) const
{
    buffer.Add(64, "[FILE Handle:%p Owned:%s]", static_cast<void*>(m_file), m_owned ? "true" : "false");
}

Int64 CDataFILESocket::DoRead(const CSocketReadRequest& request)
{
    // A failed seek reports -1 frames and transfers nothing; kInt64Unknown skips the seek.
    if (request.position != kInt64Unknown && !Seek(request.position, SEEK_SET)) {
        request.SetResult(kSocketParameterError, -1, false);
        return request.Emit();
    }
    const int32_t size = FrameSize();
    if (request.requested > 0 && size > 0) {
        // With the frame size as the item size, fread returns complete frames, so no division is
        // needed. A short count at the end of the file still carries result 0.
        const size_t got = std::fread(request.buffer.address, static_cast<size_t>(size),
                                      static_cast<size_t>(request.requested), m_file);
        request.SetResult(0, static_cast<Int64>(got), false);
    }
    return request.Emit();
}

Int64 CDataFILESocket::DoWrite(const CSocketWriteRequest& request)
{
    if (request.position != kInt64Unknown && !Seek(request.position, SEEK_SET)) {
        request.SetResult(kSocketParameterError, -1, false);
        return request.Emit();
    }
    const int32_t size = FrameSize();
    if (request.requested > 0 && size > 0) {
        const size_t put = std::fwrite(request.buffer.address, static_cast<size_t>(size),
                                       static_cast<size_t>(request.requested), m_file);
        // Hands stdio's buffer to the system after each write, so other readers of the file see
        // the frames without waiting for a flush or close.
        if (m_flushEachWrite)
            std::fflush(m_file);
        request.SetResult(0, static_cast<Int64>(put), false);
    }
    return request.Emit();
}

int32_t CDataFILESocket::DoFlush(bool)
{
    std::fflush(m_file);
    return 0;
}

Int64 CDataFILESocket::DoGetFrameCount() const
{
    // The length is found by seeking to the end, which moves the position that reads and writes
    // share, so it has to be put back. A file of 4100 bytes at frame size 8 counts 512 frames.
    const Int64 here = Tell();
    Seek(0, SEEK_END);
    const Int64 count = Tell();
    Seek(here, SEEK_SET);
    return count;
}
