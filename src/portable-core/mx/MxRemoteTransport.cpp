#include "portable-core/mx/MxRemoteTransport.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/TSerAtom.h"

#include <utility>

bool MxRemoteTransport::TryArbitrate()
{
    if (!MxTransport::TryArbitrate())
        return false;
    if (BoundThread() != pthread_t{})
        return true;
    return m_arbitration.TryLock();
}

bool MxRemoteTransport::Arbitrate()
{
    const bool flag = MxTransport::Arbitrate();
    if (flag && BoundThread() == pthread_t{})
        m_arbitration.Lock();
    return flag;
}

void MxRemoteTransport::Unarbitrate()
{
    if (BoundThread() == pthread_t{})
        m_arbitration.Unlock();
}

int32_t MxRemoteTransport::ForwardMessage(TSerAtom& answer, const TSerAtomRef& message)
{
    if (const int32_t result = TransmitMessage(message))
        return result;
    return ReceiveMessage(answer);
}

int32_t MxRemoteTransport::ServerLoop(bool once)
{
    if (BoundThread() == pthread_t{} || IsBoundElsewhere())
        return kMxErrTransportState;
    TSerAtom request;
    int32_t result = ReceiveMessage(request);
    while (result == 0) {
        TSerAtom answer;
        ProcessMessage(answer, request.Ref());
        if (once)
            return TransmitMessage(answer.Ref());
        TSerAtom next;
        result = ForwardMessage(next, answer.Ref());
        request = std::move(next);
    }
    return result;
}
