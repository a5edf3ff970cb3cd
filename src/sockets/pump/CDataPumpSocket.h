// A socket that moves frames by itself: it reads from a pull socket into its buffer and writes
// the buffer to a push socket, step after step, until it has moved what the request asks, the
// source ends, a failure occurs or the progress object stops it. The side bands of the frames
// read travel with them, moved from the request's position space to the write position's.
//
// A pump keeps state between runs: the write position and frames the destination did not
// take, which the next run writes first (without counting them). Without a destination it
// reads and counts frames. A source that times out keeps the run going; without a progress
// object the run ends with 0x8C000001 once the request's deadline has passed.
//
// Threads: runs on the thread that calls Run; one run at a time per pump.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"
#include "sockets/data/CFrameArray.h"

#include "portable-core/relay/CRelayBuffer.h"

class CDataPumpSocket : public CDataSocket {
public:
    // Throws 0x80004003 without a source, 0x8C000004 for a destination whose traits do not
    // match the source's or an iteration size below 1.
    CDataPumpSocket(const CCountedPtr<CDataPullSocket>& source, const CCountedPtr<CDataPushSocket>& destination,
                    Int64 iterationSize, Progress* progress, bool clearAfterWrite, const char* name);
    ~CDataPumpSocket() override;

    void GetDescription(CRelayBuffer& buffer) const override;

    // Pumps for request from startPosition (the destination position of the first frame read;
    // kInt64Default: 0 for a source of known length). Returns the frames pumped; the request's
    // flags decide what is thrown.
    virtual Int64 Run(const CSocketRequest& request, Int64 startPosition);
    // Called once per run before the loop; the base returns null.
    virtual CCountedPtr<CCountedObject> MakeIterationHelper(const CSocketRequest& request);
    // Called after every read that delivered frames when there is a destination; base 0.
    virtual int32_t ProcessIteration(const CCountedPtr<CCountedObject>& helper, const CSocketReadRequest& read);
    // The pump loop; with a hook socket its forward hooks watch and steer every step.
    virtual Int64 RunWithForwards(const CSocketRequest& request, Int64 startPosition, CDataSocket* hook);

    const CCountedPtr<CDataPullSocket>& GetSource() const { return m_source; }
    const CCountedPtr<CDataPushSocket>& GetDestination() const { return m_destination; }
    Int64 GetIterationSize() const { return m_iterationSize; }
    Progress* GetProgress() const { return m_progress; }
    bool GetClearAfterWrite() const { return m_clearAfterWrite; }
    const char* GetName() const { return m_name.GetText(); }
    Int64 GetWritePosition() const { return m_writePosition; }
    // Frames read but not yet taken by the destination.
    Int64 GetBufferedFrames() const { return m_bufferEnd - m_bufferStart; }

private:
    CCountedPtr<CDataPullSocket> m_source;
    CCountedPtr<CDataPushSocket> m_destination;
    Int64 m_writePosition = kInt64Unknown;
    Int64 m_bufferStart = 0;
    Int64 m_bufferEnd = 0;
    CFrameArray m_buffer;
    CSidebandList m_sidebands;
    Int64 m_iterationSize;
    Progress* m_progress;
    CRelayBuffer m_name;
    bool m_clearAfterWrite;
};
