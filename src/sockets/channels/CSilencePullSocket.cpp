#include "sockets/channels/CSilencePullSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"

namespace {

const CSoundTraits& SourceTraits(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return *source;
}

}  // namespace

Int64 CSilencePullSocket::DoRead(const CSocketReadRequest& r)
{
    CFrameOps* ops = r.buffer.traits.GetFrameOps();
    if (r.buffer.address != nullptr && r.requested > 0 && ops != nullptr)
        ops->Clear(r.buffer, r.requested);
    r.SetResult(0, r.requested, false);
    return r.Emit();
}

Int64 CSoundTossSocket::DoWrite(const CSocketWriteRequest& w)
{
    w.SetResult(0, w.requested, false);
    return w.Emit();
}

CSampleRateChangerPullSocket::CSampleRateChangerPullSocket(const CCountedPtr<CSoundPullSocket>& source)
    : CSoundForwardPullSocket(SourceTraits(source), source)
{
}

void CSampleRateChangerPullSocket::ChangeSampleRateOverride(int rate)
{
    CSoundTraits::SetSampleRate(rate);
}
