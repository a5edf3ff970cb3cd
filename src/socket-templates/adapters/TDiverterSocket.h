// A pass-through socket that taps a stream: every batch that passes (the frames of a read, a
// write or a pump step) is first written to a second push socket, the diversion, unchanged
// (same frames, position, side bands, deadline and agent). Only a batch the diversion took
// whole goes on; a failing or short diversion write fails the transfer.
//
// Instances: over all six forwarding sockets.
//
// Threads: the diversion is written on the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TDiverterSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TDiverterSocket"; }
    };
    using Diversion = CCountedPtr<typename TSocketTemplateBase<Base>::Push>;

    // Throws 0x80004003 for a null pull or push target or a null diversion, 0x8C000004 when the
    // diversion does not take the frames that pass (data: frame size, and frame operations
    // unless both are raw; sound: sample type, channels and rate).
    TDiverterSocket(const TSocketTemplateTarget<Base>& target, const Diversion& diversion);
    ~TDiverterSocket() override;

    // Writes the batch to the diversion and returns what that write returned.
    Int64 ForwardPeek(const CSocketWriteRequest& request) override;

private:
    Diversion m_diversion;
};
