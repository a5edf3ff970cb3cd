/*
 * Joins a sound push socket and a data fork in one object, and puts a converter before each sound
 * destination that GetSoundDest later looks behind.
 */
#include "sockets/channels/CSoundForkSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/sound/CSoundPullSocket.h"

CSoundForkSocket::CSoundForkSocket(const CSoundTraits& traits)
    : CSoundPushSocket(traits), CDataForkSocket(CSoundPullSocket::FrameTraitsOf(traits), false, nullptr)
{
}

CSoundForkSocket::~CSoundForkSocket() = default;

const CCountedPtr<CSoundPushSocket>& CSoundForkSocket::GetSoundDest(int index) const
{
    // A destination that is no converter fails the cast. The empty pointer is a member because a
    // reference is returned.
    const auto* converter = dynamic_cast<const CSoundConverterOutputSocket*>(GetDest(index).get());
    return converter != nullptr ? converter->GetTargetSocket() : m_emptySoundDestination;
}

void CSoundForkSocket::AddSoundDest(const CCountedPtr<CSoundPushSocket>& destination)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    // The sample type is not compared, since the converter bridges it.
    if (destination->GetChannels() != GetChannels() || destination->GetSampleRate() != GetSampleRate())
        NPLThrow(kSocketParameterError);
    CCountedPtr<CSoundConverterOutputSocket> converter(
        new CSoundConverterOutputSocket(destination, GetSampleType(), nullptr, 4096));
    AddDest(CCountedPtr<CDataPushSocket>(static_cast<CDataPushSocket*>(converter.get())));
}
