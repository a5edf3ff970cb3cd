// A pass-through socket that measures the frames per second each stage of its transfers
// sustains: Input (begin to acquired), Conversion (acquired to the end of the peek) and Output
// (peek to end). The four forward hooks take checkpoints; at most once per minimumWindow the
// accumulated frames and stage times become smoothed estimates, reported to a relay logger
// (level 3) when nothing positive was reported yet, when an estimate leaves the band of
// +-reportThreshold around its last report or when maxReportInterval has passed. It never
// changes, delays or refuses a transfer. Time is LXTimeStamp::Now (drivable in tests).
//
// Instances: over all six forwarding sockets.
//
// Threads: the hooks run on the thread that drives the chain (one transfer at a time); the
// getters read without synchronisation.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/time/LXDuration.h"
#include "sockets/time/LXTimeStamp.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"

template <class Base>
class TThroughputMeasuringSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TThroughputMeasuringSocket"; }
    };

    // Stages, and the checkpoints that begin them (3 is the end checkpoint).
    enum Stage : int32_t { kInput = 0, kConversion = 1, kOutput = 2, kEnd = 3 };

    // name may be null or empty (the report then uses the type name); logger may be null (no
    // report text). Throws 0x80004003 for a null pull or push target.
    TThroughputMeasuringSocket(const TSocketTemplateTarget<Base>& target, const char* name,
                               const CCountedPtr<CRelayLogger>& logger, double reportThreshold,
                               const LXDuration& maxReportInterval, double alpha, const LXDuration& minimumWindow);
    ~TThroughputMeasuringSocket() override;

    void ForwardBegin(const CSocketRequest& request) override;
    void ForwardAcquired(const CSocketRequest& request) override;
    Int64 ForwardPeek(const CSocketWriteRequest& request) override;
    void ForwardEnd(const CSocketRequest& request, Int64 result) override;
    // Stores the time of checkpoint stage (0 to 3).
    virtual void StageCheckpoint(Stage stage);

    // "Input", "Conversion", "Output"; "<Invalid>" otherwise.
    static const char* GetStageName(Stage stage);
    // frames / seconds when both are positive, else 0.
    static double CalcThroughput(Int64 frames, double seconds);

    // Stages 0 to 2 only.
    double GetLastThroughput(Stage stage) const { return m_lastThroughput[stage]; }
    double GetLastReportedThroughput(Stage stage) const { return m_lastReportedThroughput[stage]; }
    const CCountedPtr<CRelayLogger>& GetLogger() const { return m_logger; }

private:
    const char* DisplayName() const;

    LXDuration m_maxReportInterval;
    LXDuration m_minimumWindow;
    double m_reportThreshold;
    double m_alpha;
    CRelayBuffer m_name;
    CCountedPtr<CRelayLogger> m_logger;
    LXTimeStamp m_lastUpdateTime;
    LXTimeStamp m_lastReportTime;
    double m_lastThroughput[3] = {};
    double m_lastReportedThroughput[3] = {};
    Int64 m_windowFrames = 0;
    double m_stageSeconds[3] = {};
    LXTimeStamp m_checkpointTimes[4] = {};
    Int64 m_peekFrames = 0;
};
