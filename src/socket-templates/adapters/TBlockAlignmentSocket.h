// A pull adapter for sources that must be read in whole blocks at block-aligned positions: a
// caller may read any frames at any position. Whole aligned blocks of a request are read
// straight into the caller's buffer; the partial blocks at its edges go through a one-block
// buffer, so a following request inside that block reads nothing from the source.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/data/CFrameArray.h"
#include "sockets/sideband/CSidebandList.h"

template <class Base>
class TBlockAlignmentSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TBlockAlignmentSocket"; }
    };

    // Throws 0x80004003 for a null source, 0x8C000004 for a block size below 1 and 0x8007000E
    // when the block buffer cannot be had.
    TBlockAlignmentSocket(const TSocketTemplateTarget<Base>& target, Int64 blockSize);
    ~TBlockAlignmentSocket() override;

protected:
    // A negative explicit position fails with 0x8C000004.
    Int64 DoRead(const CSocketReadRequest& request) override;
    // The source's frame count.
    Int64 DoGetFrameCount() const override;

private:
    CFrameArray m_blockBuffer;
    Int64 m_blockSize;
    Int64 m_bufferStart = 0;
    Int64 m_bufferEnd = 0;
    Int64 m_cursor = 0;
    CSidebandList m_blockSidebands;
};
