/*
 * Run lends this object to the target as its hook: the target's loop reads, buffers and writes,
 * and calls the forward hooks here. The base part holds the target's source, destination and
 * settings, but its own buffer and write position take no part in such a run.
 */
#include "sockets/pump/CDataForwardPumpSocket.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

// Each argument goes through RequiredPeer because C++ leaves their evaluation order open, so
// whichever comes first meets a null target.
CDataForwardPumpSocket::CDataForwardPumpSocket(const CCountedPtr<CDataPumpSocket>& target)
    : CDataPumpSocket(RequiredPeer(target)->GetSource(), RequiredPeer(target)->GetDestination(),
                      RequiredPeer(target)->GetIterationSize(), RequiredPeer(target)->GetProgress(),
                      RequiredPeer(target)->GetClearAfterWrite(), ""),
      m_target(target)
{
}

CDataForwardPumpSocket::~CDataForwardPumpSocket()
{
    m_target.reset();  // the target goes before the pump's own parts
}

void CDataForwardPumpSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CDataPumpSocket::GetSocketDescription(buffer);
}

void CDataForwardPumpSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[ForwardPump ");
}

Int64 CDataForwardPumpSocket::Run(const CSocketRequest& request, Int64 startPosition)
{
    if (!m_target) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    return m_target->RunWithForwards(request, startPosition, this);
}
