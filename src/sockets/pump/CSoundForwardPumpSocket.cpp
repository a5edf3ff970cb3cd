/*
 * Combines the sound pump base with a target pump that does the work: Run starts the target's loop
 * with this object as the hook, and the buffer and positions used are the target's. The sound
 * traits are settled once, in the constructor, and do not influence the loop.
 */
#include "sockets/pump/CSoundForwardPumpSocket.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundPullSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

#include "portable-core/relay/CRelayBuffer.h"

namespace {

// The order matters: a sound pump knows its traits even without a destination. A missing
// destination gives a null pointer, for which dynamic_cast yields null, so the source is tried
// next. When nothing matches, the traits are default-constructed.
CSoundTraits TraitsOf(const CDataPumpSocket& target)
{
    if (const auto* sound = dynamic_cast<const CSoundPumpSocket*>(&target))
        return *sound;
    if (const auto* destination = dynamic_cast<const CSoundPushSocket*>(target.GetDestination().get()))
        return *destination;
    if (const auto* source = dynamic_cast<const CSoundPullSocket*>(target.GetSource().get()))
        return *source;
    return CSoundTraits();
}

}  // namespace

// Uses the base constructor that takes the parts as they are, since a sound target's source is
// already the converted one and must not be converted again.
CSoundForwardPumpSocket::CSoundForwardPumpSocket(const CCountedPtr<CDataPumpSocket>& target)
    : CSoundPumpSocket(RequiredPeer(target)->GetSource(), RequiredPeer(target)->GetDestination(),
                       RequiredPeer(target)->GetIterationSize(), RequiredPeer(target)->GetProgress(),
                       RequiredPeer(target)->GetClearAfterWrite(), "", TraitsOf(*RequiredPeer(target))),
      m_target(target)
{
}

CSoundForwardPumpSocket::~CSoundForwardPumpSocket()
{
    m_target.reset();  // the target goes before the pump's own parts
}

void CSoundForwardPumpSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    if (m_target) {
        buffer.AddString("Target: ");
        m_target->GetDescription(buffer);
        buffer.AddString(" ", 1);
    }
    CSoundPumpSocket::GetSocketDescription(buffer);
}

void CSoundForwardPumpSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[SoundForwardPump ");
}

Int64 CSoundForwardPumpSocket::Run(const CSocketRequest& request, Int64 startPosition)
{
    if (!m_target) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    return m_target->RunWithForwards(request, startPosition, this);
}
