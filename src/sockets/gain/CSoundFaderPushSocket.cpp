/*
 * Copies a write that needs a gain into a private work buffer, fades it there and forwards it as a
 * child request, so the caller's samples stay as they were. The choice between forwarding, zeroing
 * and fading is made once per write from the current and target gains. Fading moves the current
 * gains on, so a ramp continues from one write to the next.
 */
#include "sockets/gain/CSoundFaderPushSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/gain/CGainSection.h"

namespace {

// Runs inside the base class initialiser, so a bad destination is refused before the base is built
// on it.
const CCountedPtr<CSoundPushSocket>& Checked(const CCountedPtr<CSoundPushSocket>& destination)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    if (destination->GetChannels() > CGainUnit::kMaxChannels)
        NPLThrow(kSocketParameterError);
    return destination;
}

}  // namespace

// The gain unit starts with current equal to target, so the first write plays at volumeDB without
// a ramp.
CSoundFaderPushSocket::CSoundFaderPushSocket(const CCountedPtr<CSoundPushSocket>& destination, double volumeDB,
                                             bool limit, double limitThresholdDB, double silenceLevelDB)
    : CSoundForwardPushSocket(Checked(destination)), m_work(static_cast<const CDataTraits&>(*this), 0, false),
      m_gain(CGainSection::DBToLevel(volumeDB)), m_limit(limit),
      m_limitThreshold(CGainSection::DBToLevel(limitThresholdDB)), m_silenceLevelDB(silenceLevelDB),
      m_silenceLevel(CGainSection::DBToLevel(silenceLevelDB))
{
}

CSoundFaderPushSocket::~CSoundFaderPushSocket() = default;

void CSoundFaderPushSocket::ChangeVolume(double volumeDB, double rateDB, bool linear)
{
    m_gain.ChangeVolume(volumeDB, rateDB, linear);
}

Int64 CSoundFaderPushSocket::DoWrite(const CSocketWriteRequest& request)
{
    enum { kSilent, kFade, kUnity } mode = kSilent;
    bool audible = false;
    bool fade = false;
    for (int k = 0; k < 2; ++k) {
        const double current = m_gain.current[k];
        const double target = m_gain.target[k];
        // Testing the target as well as the current gain keeps a fade-in from zero from being
        // taken for silence.
        if (current > m_silenceLevel || target > m_silenceLevel) {
            audible = true;
            if (current != 1.0 || target != 1.0)
                fade = true;
        }
    }
    mode = fade ? kFade : (audible ? kUnity : kSilent);
    if (mode == kUnity && !m_limit)
        return CSoundForwardPushSocket::DoWrite(request);

    // The buffer only grows. If that fails, the write reports the error with 0 frames done and
    // nothing goes downstream.
    if (m_work.GetCount() < request.requested) {
        const int32_t grown = m_work.Realloc(request.requested, false, nullptr, false);
        if (grown < 0) {
            request.SetResult(grown, 0, false);
            return request.Emit();
        }
    }
    CFrameOps* ops = GetFrameOps();
    if (mode == kSilent) {
        ops->Clear(m_work.GetPointer(), request.requested);
    } else {
        ops->Copy(m_work.GetPointer(), request.buffer, request.requested);
        CGainUnit* unit = &m_gain;
        CGainUnit::FadeBuffer(m_work.GetAddress(), nullptr, true, static_cast<int>(request.requested),
                              static_cast<const CSoundTraits&>(*this), &unit,
                              1, m_limitThreshold, m_silenceLevel);
    }
    const CSocketWriteRequest child(request, m_work.GetPointer(), request.requested, request.sidebandList, false);
    CSoundForwardPushSocket::DoWrite(child);
    request.SetResult(child, child.done, false);
    // Frames count as done only as far as the destination took them.
    request.done = child.done;
    return request.Emit();
}
