/*
 * One buffer serves as storage, pull socket and push socket. The overrides all lead to the data
 * buffer, so frames written through one face are read through the other.
 */
#include "sockets/utility/CSoundBuffer.h"

// The buffer base is built before the sound faces, so its layout comes from the argument.
CSoundBuffer::CSoundBuffer(const CSoundTraits& traits, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                           Int64 frontMargin, Int64 backMargin)
    : CDataBuffer(CSoundPullSocket::FrameTraitsOf(traits), frames, flags, sidebands, frontMargin, backMargin),
      CSoundPullSocket(traits), CSoundPushSocket(traits)
{
}

CSoundBuffer::~CSoundBuffer() = default;

Int64 CSoundBuffer::PumpDataTo(const CCountedPtr<CDataPushSocket>& destination, const CSocketRequest& request,
                               Int64 startPosition, Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                               const char* name)
{
    return CDataBuffer::PumpDataTo(destination, request, startPosition, iterationSize, progress, clearAfterWrite,
                                   name);
}
