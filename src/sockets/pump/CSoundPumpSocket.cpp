/*
 * Sets up a data pump whose source already delivers the destination's format, so the inherited
 * loop can move frames without knowing about conversion. The work is done during construction;
 * running is left entirely to CDataPumpSocket.
 */
#include "sockets/pump/CSoundPumpSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundPullSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

namespace {

// The result becomes the pump's source, so GetSource returns the converter's socket rather than
// the one the caller passed. Without a destination there is no format to convert to and the source
// is used directly.
CCountedPtr<CDataPullSocket> ReadSocket(const CCountedPtr<CSoundPullSocket>& source,
                                        const CCountedPtr<CSoundPushSocket>& destination,
                                        const CSoundFilterQuality& quality, Int64 iterationSize)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    if (!destination)
        return CCountedPtr<CDataPullSocket>(source.get());
    return CCountedPtr<CDataPullSocket>(source->MakeTraitsConverter(*destination, quality, iterationSize).get());
}

// Dereferences the source unchecked. This relies on CDataPumpSocket being the first base:
// ReadSocket has refused a null source before the CSoundTraits base is built.
const CSoundTraits& TraitsOf(const CCountedPtr<CSoundPullSocket>& source, const CCountedPtr<CSoundPushSocket>& destination)
{
    return destination ? static_cast<const CSoundTraits&>(*destination) : static_cast<const CSoundTraits&>(*source);
}

}  // namespace

CSoundPumpSocket::CSoundPumpSocket(const CCountedPtr<CSoundPullSocket>& source,
                                   const CCountedPtr<CSoundPushSocket>& destination, const CSoundFilterQuality& quality,
                                   Int64 iterationSize, Progress* progress, const char* name)
    : CDataPumpSocket(ReadSocket(source, destination, quality, iterationSize),
                      CCountedPtr<CDataPushSocket>(destination.get()), iterationSize, progress, false, name),
      CSoundTraits(TraitsOf(source, destination))
{
}

// Does not derive the traits, because source and destination arrive here as plain data sockets
// that carry no sound type.
CSoundPumpSocket::CSoundPumpSocket(const CCountedPtr<CDataPullSocket>& source,
                                   const CCountedPtr<CDataPushSocket>& destination, Int64 iterationSize,
                                   Progress* progress, bool clearAfterWrite, const char* name, const CSoundTraits& traits)
    : CDataPumpSocket(source, destination, iterationSize, progress, clearAfterWrite, name), CSoundTraits(traits)
{
}

CSoundPumpSocket::~CSoundPumpSocket() = default;

Int64 CSoundPumpSocket::RunWithForwards(const CSocketRequest& request, Int64 startPosition, CDataSocket* hook)
{
    return CDataPumpSocket::RunWithForwards(request, startPosition, hook);
}
