// A pump between sound sockets that converts on the way: it reads what the source's
// MakeTraitsConverter gives for the destination's traits. Its sound traits are the
// destination's (the source's without a destination) and only describe it.
//
// Threads: runs on the thread that calls Run; one run at a time per pump.
#pragma once

#include "sockets/pump/CDataPumpSocket.h"
#include "sockets/rate/CSoundFilterQuality.h"

#include "sample-formats/types/CSoundTraits.h"

class CSoundPullSocket;
class CSoundPushSocket;

class CSoundPumpSocket : public CDataPumpSocket, public CSoundTraits {
public:
    // Throws 0x80004003 without a source and what the conversion chain throws.
    CSoundPumpSocket(const CCountedPtr<CSoundPullSocket>& source, const CCountedPtr<CSoundPushSocket>& destination,
                     const CSoundFilterQuality& quality, Int64 iterationSize, Progress* progress, const char* name);
    ~CSoundPumpSocket() override;

    Int64 RunWithForwards(const CSocketRequest& request, Int64 startPosition, CDataSocket* hook) override;

protected:
    // The parts as they are, without a conversion chain (for pumps that forward to another).
    CSoundPumpSocket(const CCountedPtr<CDataPullSocket>& source, const CCountedPtr<CDataPushSocket>& destination,
                     Int64 iterationSize, Progress* progress, bool clearAfterWrite, const char* name,
                     const CSoundTraits& traits);
};
