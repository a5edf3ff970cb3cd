/*
 * Hands each write to the target once the hooks have let it through. A write that fails in
 * ForwardBegin returns at once; otherwise ForwardEnd closes a write that returns, including a
 * vetoed one or one without a target. Flush goes straight to the target, past the hooks.
 */
#include "sockets/core/CDataForwardPushSocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/relay/CRelayBuffer.h"

namespace {

const CDataTraits& TargetTraits(const CCountedPtr<CDataPushSocket>& target)
{
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    return target->GetDataTraits();
}

}  // namespace

CDataForwardPushSocket::CDataForwardPushSocket(const CCountedPtr<CDataPushSocket>& target)
    : CDataPushSocket(TargetTraits(target)), m_target(target)
{
}

void CDataForwardPushSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CDataPushSocket::GetSocketDescription(buffer);
}

void CDataForwardPushSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[ForwardPush ");
}

bool CDataForwardPushSocket::ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination)
{
    if (!destination) {
        m_target.reset();
        return true;
    }
    if (!destination->IsCompatibleWith(*this))
        return false;
    m_target = destination;
    return true;
}

int32_t CDataForwardPushSocket::DoFlush(bool final)
{
    if (!m_target)
        return kSocketStateError;
    m_target->Flush(final);
    return 0;
}

Int64 CDataForwardPushSocket::DoWrite(const CSocketWriteRequest& request)
{
    ForwardBegin(request);
    if (request.result < 0) {
        request.done = 0;
        return request.Emit();
    }
    Int64 n;
    try {
        // The caller's frames are already in the request's buffer, so ForwardAcquired runs before
        // the target sees them.
        ForwardAcquired(request);
        // The peek comes first: it can veto the write or cut it.
        const CSocketWriteRequest peek(request, request.buffer, request.requested, request.sidebandList, false);
        const Int64 k = ForwardPeek(peek);
        if (peek.result >= 0) {
            if (m_target) {
                n = m_target->Write(request);
            } else {
                request.SetResult(kSocketStateError, 0, false);
                n = request.Emit();
            }
        } else {
            // A vetoed write does not reach the target. done takes k, or peek.done if k is
            // negative, so k = 100 gives 100; if both are negative, done stays as it was.
            const Int64 kept = k < 0 ? peek.done : k;
            request.result = peek.result;
            if (kept >= 0)
                request.done = kept;
            if (!request.resultContext && peek.resultContext)
                request.resultContext = peek.resultContext;
            n = request.Emit();
        }
    } catch (...) {
        // Takes the place of ForwardEnd for whatever the hooks or the target throw inside the try
        // block.
        ForwardWillRethrow(request);
        throw;
    }
    ForwardEnd(request, n);
    return n;
}
