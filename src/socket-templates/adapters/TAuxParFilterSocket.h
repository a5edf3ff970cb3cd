// A push filter that passes only the writes carrying one auxiliary parameter (kind and value);
// any other write is swallowed (reported as fully written, the destination never sees it) or
// refused with 0x8C000004, as chosen at construction. Flushes always pass.
//
// Instances: over CDataForwardPushSocket and CSoundForwardPushSocket.
//
// Threads: the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/core/CSocketRequest.h"

template <class Base>
class TAuxParFilterSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TAuxParFilterSocket"; }
    };

    // Throws 0x80004003 for a null destination.
    TAuxParFilterSocket(const TSocketTemplateTarget<Base>& target, const CSocketRequest::AuxParType& auxParKind,
                        void* auxParValue, bool refuseOthers);
    ~TAuxParFilterSocket() override;

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;

private:
    CSocketRequest::AuxParType m_auxParKind;
    void* m_auxParValue;
    bool m_refuseOthers;
};
