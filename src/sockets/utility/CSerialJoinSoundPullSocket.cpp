/*
 * A sound face over the data join: reads, frame counts and pumping go to the join. Each source
 * passes through a converter to the join's own traits before it is added, so the join can treat
 * them all as one frame layout.
 */
#include "sockets/utility/CSerialJoinSoundPullSocket.h"

#include "sockets/core/SocketResults.h"

CSerialJoinSoundPullSocket::CSerialJoinSoundPullSocket(const CSoundTraits& traits)
    : CSoundPullSocket(traits), CSerialJoinDataPullSocket(CSoundPullSocket::FrameTraitsOf(traits))
{
}

CSerialJoinSoundPullSocket::~CSerialJoinSoundPullSocket() = default;

void CSerialJoinSoundPullSocket::AddSoundSource(const CCountedPtr<CSoundPullSocket>& source, int index)
{
    // The source is dereferenced below, so null has to be refused first.
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    const CSoundTraits& own = *this;
    CCountedPtr<CSoundPullSocket> converted =
        source->MakeTraitsConverter(own, CSoundFilterQuality::ChainDefault(), 4096);
    AddDataSource(converted, index);
}

Int64 CSerialJoinSoundPullSocket::PumpDataTo(const CCountedPtr<CDataPushSocket>& destination,
                                             const CSocketRequest& request, Int64 startPosition, Int64 iterationSize,
                                             Progress* progress, bool clearAfterWrite, const char* name)
{
    // The base is named explicitly, since an unqualified call would enter this override again
    // without end.
    return CSerialJoinDataPullSocket::PumpDataTo(destination, request, startPosition, iterationSize, progress,
                                                 clearAfterWrite, name);
}
