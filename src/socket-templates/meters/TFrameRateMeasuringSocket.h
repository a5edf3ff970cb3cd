// A pass-through socket that measures how fast frames and tags (side bands) flow through it:
// it keeps exponentially smoothed rates, updated when a window of at least minimumWindow
// closes, and reports them to a relay logger (level 3) when the rate leaves the band of
// +-reportThreshold around the last reported rate, when nothing positive was reported yet or
// when maxReportInterval has passed. It never changes, delays or refuses a transfer. Time is
// LXTimeStamp::Now (drivable in tests).
//
// Instances: over all six forwarding sockets.
//
// Threads: the hook runs on the thread that drives the chain; the getters read without
// synchronisation.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/time/LXDuration.h"
#include "sockets/time/LXTimeStamp.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"

template <class Base>
class TFrameRateMeasuringSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TFrameRateMeasuringSocket"; }
    };

    // name may be null or empty (messages then use the type name); logger may be null (no
    // messages). Throws 0x80004003 for a null pull or push target and 0x8C000004 for a
    // minimumWindow of zero or less. Logs the start line when there is a logger.
    TFrameRateMeasuringSocket(const TSocketTemplateTarget<Base>& target, double initialRate, const char* name,
                              const CCountedPtr<CRelayLogger>& logger, double reportThreshold,
                              const LXDuration& maxReportInterval, double alpha, const LXDuration& minimumWindow,
                              bool logAllCalls, int spareValue);
    ~TFrameRateMeasuringSocket() override;

    // Counts the batch, closes the window when due, then completes it as the default peek does.
    Int64 ForwardPeek(const CSocketWriteRequest& request) override;

    // The name, or the readable type name when the name is empty.
    const char* GetName() const;
    const CCountedPtr<CRelayLogger>& GetLogger() const { return m_logger; }
    double GetLastFrameRate() const { return m_lastFrameRate; }
    double GetLastReportedFrameRate() const { return m_lastReportedFrameRate; }
    // -1 before the first window has closed.
    double GetLastTagRate() const { return m_lastTagRate; }
    // The position after the last frames that passed.
    Int64 GetPos() const { return m_position; }

private:
    LXDuration m_maxReportInterval;
    LXDuration m_minimumWindow;
    double m_reportThreshold;
    double m_alpha;
    CRelayBuffer m_name;
    CCountedPtr<CRelayLogger> m_logger;
    LXTimeStamp m_windowStart;
    LXTimeStamp m_lastReportTime;
    double m_lastFrameRate;
    double m_lastReportedFrameRate;
    double m_lastTagRate = -1.0;
    int64_t m_windowFrames = 0;
    int64_t m_windowTags = 0;
    Int64 m_position = 0;
    int32_t m_spareValue;
    bool m_logAllCalls;
};
