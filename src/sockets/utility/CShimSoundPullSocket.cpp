/*
 * A relabelling layer over another pull socket: construction checks that the source's frames fit
 * the presented traits, and reads then pass through with no conversion. The source can be
 * exchanged later, while the traits and any fixed frame count stay as constructed.
 */
#include "sockets/utility/CShimSoundPullSocket.h"

#include "sockets/core/SocketResults.h"

namespace {

// Runs while the base is being initialised, ahead of the constructor body, so the null check must
// stand here before the source is dereferenced for its traits.
CSoundTraits ShimTraits(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    // All three must be 0 for the source's traits to be taken; with 2 channels and a rate of 0,
    // the given traits are used as they are.
    if (traits.GetSampleType().GetId() == 0 && traits.GetChannels() == 0 && traits.GetSampleRate() == 0)
        return *source;
    return traits;
}

const CSoundTraits& Checked(const CSoundTraits& traits, const CCountedPtr<CDataPullSocket>& source)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return traits;
}

void CheckCompatible(const CDataTraits& socket, const CDataTraits& source)
{
    if (socket.GetFrameSize() != source.GetFrameSize())
        NPLThrow(kSocketParameterError);
    // Equal frame size is enough only when both sides are raw. Otherwise both must share the same
    // frame operations object, because two formats can have frames of equal size.
    if ((!socket.IsRaw() || !source.IsRaw()) && socket.GetFrameOps() != source.GetFrameOps())
        NPLThrow(kSocketParameterError);
}

}  // namespace

CShimSoundPullSocket::CShimSoundPullSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 frameCount,
                                           const CSoundTraits& traits)
    : CSoundPullSocket(ShimTraits(source, traits)), m_source(source), m_frameCount(frameCount)
{
    CheckCompatible(CSoundPullSocket::GetDataTraits(), source->GetDataTraits());
}

CShimSoundPullSocket::CShimSoundPullSocket(const CSoundTraits& traits, const CCountedPtr<CDataPullSocket>& source,
                                           Int64 frameCount)
    : CSoundPullSocket(Checked(traits, source)), m_source(source), m_frameCount(frameCount)
{
    CheckCompatible(CSoundPullSocket::GetDataTraits(), source->GetDataTraits());
}

CShimSoundPullSocket::~CShimSoundPullSocket() = default;

bool CShimSoundPullSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    // After a null source, reads report a state error with 0 frames until another source is set.
    m_source = source;
    return true;
}

Int64 CShimSoundPullSocket::DoRead(const CSocketReadRequest& request)
{
    if (!m_source) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    return m_source->Read(request);
}

Int64 CShimSoundPullSocket::DoGetFrameCount() const
{
    // Any value but -1 is reported as given, 0 included; it does not limit DoRead.
    if (m_frameCount != -1)
        return m_frameCount;
    return m_source ? m_source->GetFrameCount() : kInt64Unknown;
}
