/*
 * Passes writes and flushes to a target socket, with the forward hooks around each write. Here the
 * peek comes before the target's Write, so a hook that reports a failure keeps the data from
 * reaching the target at all. A write that gets past ForwardBegin ends in ForwardEnd, or in
 * ForwardWillRethrow if the guarded part throws.
 */
#include "sockets/sound/CSoundForwardPushSocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/relay/CRelayBuffer.h"

namespace {

const CSoundTraits& TargetSoundTraits(const CCountedPtr<CSoundPushSocket>& target)
{
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    return *target;
}

}  // namespace

CSoundForwardPushSocket::CSoundForwardPushSocket(const CCountedPtr<CSoundPushSocket>& target)
    : CSoundForwardPushSocket(TargetSoundTraits(target), target)
{
}

CSoundForwardPushSocket::CSoundForwardPushSocket(const CSoundTraits& traits, const CCountedPtr<CSoundPushSocket>& target)
    : CSoundPushSocket(traits), m_target(target)
{
}

void CSoundForwardPushSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CSoundPushSocket::GetSocketDescription(buffer);
}

void CSoundForwardPushSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[SoundForwardPush ");
}

bool CSoundForwardPushSocket::ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>& destination)
{
    if (!destination)
        return false;
    m_target = destination;
    // This socket takes over all three sound traits, so writers that ask it for its format
    // afterwards get that of the new destination.
    SetSampleType(destination->GetSampleType());
    SetChannels(destination->GetChannels());
    SetSampleRate(destination->GetSampleRate());
    return true;
}

int32_t CSoundForwardPushSocket::DoFlush(bool final)
{
    // A flush uses none of the forward hooks; the target's code is returned unchanged.
    if (!m_target)
        return kSocketStateError;
    return m_target->Flush(final);
}

Int64 CSoundForwardPushSocket::DoWrite(const CSocketWriteRequest& request)
{
    ForwardBegin(request);
    // A refusal by ForwardBegin is emitted with no frames done, and the closing hooks are skipped.
    if (request.result < 0) {
        request.done = 0;
        return request.Emit();
    }
    Int64 n;
    try {
        ForwardAcquired(request);
        // Nothing has been written yet, so the peek covers the requested count, not a count of
        // frames taken.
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
            // The count from the peek is reported as done although the target got nothing: a
            // failing peek that returns 200 gives done 200. A negative count falls back to
            // peek.done, and if that is negative as well, request.done is left alone.
            const Int64 kept = k < 0 ? peek.done : k;
            request.result = peek.result;
            if (kept >= 0)
                request.done = kept;
            if (!request.resultContext && peek.resultContext)
                request.resultContext = peek.resultContext;
            n = request.Emit();
        }
    } catch (...) {
        // The hook is told before the exception travels on, and ForwardEnd is then not reached.
        ForwardWillRethrow(request);
        throw;
    }
    ForwardEnd(request, n);
    return n;
}
