// Raw frames of a stdio stream, read and written at the stream's own file position (or at the
// request's position when it has one).
//
// Threads: see CDataSocket; the owner serialises requests.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"

#include <cstdio>

// Tag of the constructors and Make forms that pass the path to fopen unchanged.
struct _NoPathConversion {};

class CDataFILESocket : public CDataPullSocket, public CDataPushSocket {
public:
    // Opens path (mode rules of DoOpenFile) and owns the stream; a failed open throws 0x8C000003.
    CDataFILESocket(const char* path, const char* mode, int frameSize, bool flushEachWrite);
    CDataFILESocket(_NoPathConversion, const char* path, const char* mode, int frameSize, bool flushEachWrite);
    // Takes file (closed by the socket when owned); a null file throws 0x8C000003.
    CDataFILESocket(FILE* file, bool owned, int frameSize, bool flushEachWrite);
    ~CDataFILESocket() override;

    // Null when the file cannot be opened or the socket cannot be made (nothing thrown).
    static CCountedPtr<CDataFILESocket> Make(const char* path, const char* mode, int frameSize, bool flushEachWrite);
    static CCountedPtr<CDataFILESocket> Make(_NoPathConversion, const char* path, const char* mode, int frameSize,
                                             bool flushEachWrite);

    // "$LOG": "rb+", else "wb+"; null: "ab+"; any other mode as given.
    static FILE* DoOpenFile(const char* path, const char* mode);
    static FILE* DoOpenFile(_NoPathConversion, const char* path, const char* mode);
    static void DoCloseFile(FILE* file);
    static bool Rename(const char* from, const char* to);
    static bool Remove(const char* path);

    // The file position in frames (0 for frame size 0).
    virtual Int64 Tell() const;
    virtual bool Seek(Int64 position, int whence) const;

    // "[FILE Handle:<p> Owned:true]".
    void GetDescription(CRelayBuffer& buffer) const override;

    FILE* GetFile() const { return m_file; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool final) override;

    int32_t FrameSize() const { return CDataPullSocket::GetFrameSize(); }

private:
    FILE* m_file;
    bool m_owned;
    bool m_flushEachWrite;
};
