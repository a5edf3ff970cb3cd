// A pull adapter that lets a caller reading at explicit positions use a source that only goes
// forward: a read at the source's next position (or a sequential read) is passed on, a read
// further ahead first reads and discards the frames in between (in chunks of at most the
// request's size, through the caller's buffer, which is cleared afterwards), and a read behind
// the source fails with 0x8C000003. With positional the source is read at explicit positions;
// otherwise sequentially, its side-band positions shifted to stream positions.
//
// It reads its source directly, so the base's hooks do not run for its reads.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TInputSequentializerSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TInputSequentializerSocket"; }
    };

    // Throws 0x80004003 for a null source.
    TInputSequentializerSocket(const TSocketTemplateTarget<Base>& target, Int64 nextPosition, bool positional);
    ~TInputSequentializerSocket() override;

    Int64 GetNextPosition() const { return m_nextPosition; }

protected:
    // Fails with 0x8C000005 once the source has been removed.
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    Int64 m_nextPosition;
    bool m_positional;
};
