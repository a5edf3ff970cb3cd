// A pull socket that takes its source out at intervals: available for outageInterval seconds,
// out for outageLength seconds, the first outage firstOutageDelay seconds after construction.
// A read in an outage waits for its end and reads, or, when its deadline comes first, waits for
// the deadline and ends with 0x8C000001 and no frames. Phases follow the reads.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: see the socket template model; waits go through the clock seam.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TOutageGeneratorSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TOutageGeneratorSocket"; }
    };

    // Durations that are not numbers or do not fit 64-bit nanoseconds throw 0x8C000004.
    TOutageGeneratorSocket(const TSocketTemplateTarget<Base>& target, double outageInterval, double outageLength,
                           double firstOutageDelay);
    ~TOutageGeneratorSocket() override;

    bool IsInOutage() const { return m_inOutage; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    int64_t m_interval;
    int64_t m_length;
    int64_t m_switchTime;
    bool m_inOutage = false;
};
