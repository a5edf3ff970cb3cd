// Sockets that now and then cut a request that has a deadline short at random: only a random
// share of its frames moves, and it ends with 0x8C000001 (after waiting for its deadline when
// asked), as a real partial time-out would.
//
// Instances: the read generator over CDataForwardPullSocket and CSoundForwardPullSocket, the
// write generator over CDataForwardPushSocket and CSoundForwardPushSocket.
//
// Threads: see the socket template model.
#pragma once

#include "socket-templates/adapters/CPartialTimeoutsGenerator.h"
#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TPartialReadTimeoutsGeneratorSocket : public Base, public CPartialTimeoutsGenerator {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TPartialReadTimeoutsGeneratorSocket"; }
    };

    TPartialReadTimeoutsGeneratorSocket(const TSocketTemplateTarget<Base>& target, double probability, double fraction,
                                        bool waitForDeadline);
    ~TPartialReadTimeoutsGeneratorSocket() override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
};

template <class Base>
class TPartialWriteTimeoutsGeneratorSocket : public Base, public CPartialTimeoutsGenerator {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TPartialWriteTimeoutsGeneratorSocket"; }
    };

    TPartialWriteTimeoutsGeneratorSocket(const TSocketTemplateTarget<Base>& target, double probability,
                                         double fraction, bool waitForDeadline);
    ~TPartialWriteTimeoutsGeneratorSocket() override;

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
};
