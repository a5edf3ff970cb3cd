// A pull adapter for sources that deliver fixed-size packets: the source is always asked for
// exactly one packet, while the caller may ask for any number of frames. The current packet
// is kept and served until used up. Two position scales are kept apart: the source's (where
// the next packet is read, advancing packet by packet from sourcePosition, or sequential when
// that is kInt64Unknown) and the caller's (where frames and side bands are delivered); a caller
// cannot seek the source through this socket.
//
// A source answer of 0x8C000007 (completed partially) is served as it is; an empty partial
// packet ends the request with that result and the frames delivered so far.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/core/CSocketRequest.h"
#include "sockets/data/CFrameArray.h"
#include "sockets/sideband/CSidebandList.h"

// The one auxiliary parameter a packet read passes on to its source.
constexpr CSocketRequest::AuxParType kAuxPacketParameter = static_cast<CSocketRequest::AuxParType>(5);

template <class Base>
class TPacketAdapterSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TPacketAdapterSocket"; }
    };

    // Throws 0x80004003 for a null source, 0x8C000004 for a packet size below 1 and 0x8007000E
    // when the packet buffer cannot be had.
    TPacketAdapterSocket(const TSocketTemplateTarget<Base>& target, Int64 packetFrames, Int64 sourcePosition);
    ~TPacketAdapterSocket() override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    Int64 m_sourcePosition;
    Int64 m_callerPosition = 0;
    CFrameArray m_packetBuffer;
    CSidebandList m_packetSidebands;
    Int64 m_packetRead = 0;
    Int64 m_packetFill = 0;
};
