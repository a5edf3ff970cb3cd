// One push socket feeding several: every write goes to each destination in turn (or to the one
// an aux parameter of type kAuxForkDestination names). With a tag manager each destination gets
// its own clones of the side-band tags. Without destinations a write is dropped as done, or,
// with block-if-none, waits (through LXClock, against the request's deadline) for a first one.
//
// Threads: the thread that drives the fork; a destination may add or remove destinations from
// inside its own write.
#pragma once

#include "sockets/core/CDataPushSocket.h"
#include "sockets/tags/CBitstreamTagManager.h"

#include <vector>

class CDataForkSocket : public CDataPushSocket {
public:
    CDataForkSocket(const CDataTraits& traits, bool blockIfNone, const CCountedPtr<CBitstreamTagManager>& tagManager,
                    Int64 position = 0);
    ~CDataForkSocket() override;

    // "[DataFork Dests:[d0, d1] BlockIfNone:false Pos:0]".
    void GetDescription(CRelayBuffer& buffer) const override;

    virtual int GetDestCount() const { return static_cast<int>(m_destinations.size()); }
    // The i-th destination, or a null pointer out of range.
    virtual const CCountedPtr<CDataPushSocket>& GetDest(int i) const;
    // Appends destination; null throws 0x80004003, other traits 0x8C000004 (list unchanged).
    virtual void AddDest(const CCountedPtr<CDataPushSocket>& destination);
    // Removes the first destination equal to destination, if any.
    virtual void RemoveDest(const CCountedPtr<CDataPushSocket>& destination);
    // Removes the i-th destination; nothing out of range.
    virtual void RemoveDest(int i);

    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    // Flushes every destination in order; 0.
    int32_t DoFlush(bool final) override;

private:
    std::vector<CCountedPtr<CDataPushSocket>> m_destinations;
    Int64 m_position;
    CCountedPtr<CDataPushSocket> m_emptyDestination;
    CCountedPtr<CBitstreamTagManager> m_tagManager;
    bool m_blockIfNone;
};
