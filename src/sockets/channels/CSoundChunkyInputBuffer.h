// A sliding window of fixed-size chunks of a sequential source, with three chunks of zeros on
// each side, so that chunks (and up to two beyond either end) can be fetched by index without
// bounds tests. The window moves by copying the chunks it keeps and loading only new ones. It
// can also be read sequentially, or from the position a read carries.
//
// Threads: the thread that drives the socket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPullSocket.h"

class CSoundChunkyInputBuffer : public CSoundPullSocket {
public:
    // A null source throws 0x80004003; fewer than 1 window chunk or chunk frame 0x8C000004.
    // With fill the window is filled at once (a failure is thrown as its code).
    CSoundChunkyInputBuffer(const CCountedPtr<CSoundPullSocket>& source, int windowChunks, Int64 chunkFrames,
                            bool fill);
    ~CSoundChunkyInputBuffer() override;

    // Fills the window from the stream's start, once; 0 when done before (an end of stream is
    // not an error: the rest is zeros and the total shrinks).
    int32_t InitialFill(const CSocketRequest& request);
    // The first frame of chunk index, after moving the window so that it and its neighbours are
    // held; indices before the first or after the last chunk point into the zero margins. The
    // request's list receives the chunk's side bands. A failure puts its code into the request
    // and gives a null address.
    CFramePointer DerefChunk(const CSocketRequest& request, int index);

    int GetChunkCount() const;
    int GetWindowStart() const { return m_windowStart; }
    // The storage's first window frame (the margins lie around it).
    CFramePointer GetWindow() const { return m_storage.GetPointer().Advanced(m_margin); }

protected:
    // Copies from the chunks in order from the cursor (moved to a known position first); keeps the side bands of every copied
    // range.
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_total; }

private:
    CFramePointer StorageFrame(Int64 frame) const { return m_storage.GetPointer().Advanced(frame); }
    void Clear(Int64 from, Int64 count);

    CCountedPtr<CSoundPullSocket> m_source;
    Int64 m_total;
    Int64 m_margin;
    int m_windowStart = 0;
    int m_windowChunks;
    CFrameArray m_storage;
    Int64 m_chunkFrames;
    Int64 m_cursor = 0;
    CSidebandList m_windowBands;
    bool m_filled = false;
};
