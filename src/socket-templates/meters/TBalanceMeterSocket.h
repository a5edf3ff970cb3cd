// A pass-through socket that books the traffic passing it on a shared balance account: a
// weighted count of every batch's frames and side bands, and marker tags handed to the account
// as begun (markerScale > 0) or ended (markerScale < 0).
//
// Instances: over all six forwarding sockets.
//
// Threads: meters on different threads may share one account (its operations are atomic).
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

class CAtomicBalanceAccount;

template <class Base>
class TBalanceMeterSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TBalanceMeterSocket"; }
    };

    // A null account throws 0x80004003.
    TBalanceMeterSocket(const TSocketTemplateTarget<Base>& target, const CCountedPtr<CAtomicBalanceAccount>& account,
                        int markerScale, int frameWeight, int sidebandWeight);
    ~TBalanceMeterSocket() override;

    Int64 ForwardPeek(const CSocketWriteRequest& request) override;

private:
    CCountedPtr<CAtomicBalanceAccount> m_account;
    int32_t m_frameWeight;
    int32_t m_sidebandWeight;
    int32_t m_markerScale;
};
