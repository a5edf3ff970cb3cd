/*
 * Passes reads to a target socket and lets derived classes step in through the forward hooks. A
 * read runs ForwardBegin, the target's Read, ForwardAcquired and ForwardPeek, and finishes with
 * ForwardEnd, or with ForwardWillRethrow when something inside the guarded part throws. The hooks
 * see the data after the target has delivered it, and a failing peek overrides the result of the
 * read.
 */
#include "sockets/sound/CSoundForwardPullSocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <algorithm>

namespace {

const CSoundTraits& TargetSoundTraits(const CCountedPtr<CSoundPullSocket>& target)
{
    // The returned reference points into the target, so the null test must come before the
    // dereference.
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    return *target;
}

}  // namespace

CSoundForwardPullSocket::CSoundForwardPullSocket(const CCountedPtr<CSoundPullSocket>& target)
    : CSoundForwardPullSocket(TargetSoundTraits(target), target)
{
}

CSoundForwardPullSocket::CSoundForwardPullSocket(const CSoundTraits& traits, const CCountedPtr<CSoundPullSocket>& target)
    : CSoundPullSocket(traits), m_target(target)
{
}

void CSoundForwardPullSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CSoundPullSocket::GetSocketDescription(buffer);
}

void CSoundForwardPullSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[SoundForwardPull ");
}

bool CSoundForwardPullSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;
    m_target = source;
    SetSampleType(source->GetSampleType());
    SetChannels(source->GetChannels());
    SetSampleRate(source->GetSampleRate());  // virtual: a socket with its own rate keeps it
    return true;
}

Int64 CSoundForwardPullSocket::DoGetFrameCount() const
{
    return m_target ? m_target->GetFrameCount() : kInt64Unknown;
}

Int64 CSoundForwardPullSocket::DoRead(const CSocketReadRequest& request)
{
    ForwardBegin(request);
    // A negative result from ForwardBegin ends the read before the target is touched; neither
    // ForwardEnd nor ForwardWillRethrow runs in that case.
    if (request.result < 0) {
        request.done = 0;
        return request.Emit();
    }
    Int64 n;
    try {
        if (m_target) {
            n = m_target->Read(request);
        } else {
            request.SetResult(kSocketStateError, 0, false);
            n = request.Emit();
        }
        ForwardAcquired(request);
        // The peek request covers the caller's own buffer, now filled, and the n frames read. If
        // the read returned an unknown count, the requested count stands in.
        const CSocketWriteRequest peek(request, request.buffer, n == kInt64Unknown ? request.requested : n,
                                       request.sidebandList, true);
        const Int64 k = ForwardPeek(peek);
        if (peek.result < 0) {
            // The smaller count wins: with 512 frames read and 300 accepted by the peek, done
            // becomes 300. If either is negative, peek.done is used instead, and if that is
            // negative too, request.done stays as it was.
            Int64 kept = std::min(n, k);
            if (kept < 0)
                kept = peek.done;
            request.result = peek.result;
            if (kept >= 0)
                request.done = kept;
            // A context already set by the read is kept; the peek's is taken only if there is
            // none.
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
