/*
 * Hands each read to the target and lets hooks look at it before and after. A read that fails in
 * ForwardBegin returns at once, without the target or the later hooks. After that, ForwardEnd
 * closes a read that returns and ForwardWillRethrow one that is cut off by an exception.
 * ChangeDataSource can swap or drop the target between reads.
 */
#include "sockets/core/CDataForwardPullSocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <algorithm>

namespace {

// Evaluated in the base initialiser, before m_target is set, so null must be caught here.
const CDataTraits& TargetTraits(const CCountedPtr<CDataPullSocket>& target)
{
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    return target->GetDataTraits();
}

}  // namespace

CDataForwardPullSocket::CDataForwardPullSocket(const CCountedPtr<CDataPullSocket>& target)
    : CDataPullSocket(TargetTraits(target)), m_target(target)
{
}

void CDataForwardPullSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CDataPullSocket::GetSocketDescription(buffer);
}

void CDataForwardPullSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[ForwardPull ");
}

bool CDataForwardPullSocket::ChangeDataSource(const CCountedPtr<CDataPullSocket>& source)
{
    if (!source) {
        m_target.reset();
        return true;
    }
    if (!source->IsCompatibleWith(*this))
        return false;
    m_target = source;
    return true;
}

Int64 CDataForwardPullSocket::DoGetFrameCount() const
{
    return m_target ? m_target->GetFrameCount() : kInt64Unknown;
}

Int64 CDataForwardPullSocket::DoRead(const CSocketReadRequest& request)
{
    ForwardBegin(request);
    if (request.result < 0) {
        request.done = 0;
        return request.Emit();
    }
    Int64 n;
    try {
        if (m_target) {
            n = m_target->Read(request);
        } else {
            // A missing target does not return early: the remaining hooks still run on the failed
            // request.
            request.SetResult(kSocketStateError, 0, false);
            n = request.Emit();
        }
        ForwardAcquired(request);
        // The peek sees the frames that were read and can cut the count or fail the read.
        const CSocketWriteRequest peek(request, request.buffer, n == kInt64Unknown ? request.requested : n,
                                       request.sidebandList, true);
        // k counts only if the peek fails: the smaller of n and k is then kept, so n = 512 and k =
        // 100 leave done at 100. peek.done stands in when that is negative.
        const Int64 k = ForwardPeek(peek);
        if (peek.result < 0) {
            Int64 kept = std::min(n, k);
            if (kept < 0)
                kept = peek.done;
            request.result = peek.result;
            if (kept >= 0)
                request.done = kept;
            if (!request.resultContext && peek.resultContext)
                request.resultContext = peek.resultContext;
            n = request.Emit();
        }
    } catch (...) {
        ForwardWillRethrow(request);
        throw;
    }
    ForwardEnd(request, n);
    return n;
}
