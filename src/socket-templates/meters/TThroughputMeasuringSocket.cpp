/*
 * Times a transfer with four checkpoints and turns the gaps between them into a throughput per
 * stage. The hooks must come in the order begin, acquired, peek, end, because stage s lasts from
 * checkpoint s to checkpoint s + 1. The peek hook passes its frame count to the end hook through
 * m_peekFrames, and the end hook does all the accounting. Rates divide by time spent inside a
 * stage, not by elapsed time, so pauses between transfers do not lower them.
 */
#include "socket-templates/meters/TThroughputMeasuringSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

#include "portable-core/runtime/USRRuntime.h"

#include <algorithm>
#include <typeinfo>

template <class Base>
TThroughputMeasuringSocket<Base>::TThroughputMeasuringSocket(const TSocketTemplateTarget<Base>& target,
                                                             const char* name,
                                                             const CCountedPtr<CRelayLogger>& logger,
                                                             double reportThreshold,
                                                             const LXDuration& maxReportInterval, double alpha,
                                                             const LXDuration& minimumWindow)
    : Base(target), m_maxReportInterval(maxReportInterval), m_minimumWindow(minimumWindow),
      m_reportThreshold(reportThreshold), m_alpha(alpha), m_name(name), m_logger(logger)
{
}

template <class Base>
TThroughputMeasuringSocket<Base>::~TThroughputMeasuringSocket() = default;

template <class Base>
void TThroughputMeasuringSocket<Base>::ForwardBegin(const CSocketRequest&)
{
    StageCheckpoint(kInput);
}

template <class Base>
void TThroughputMeasuringSocket<Base>::ForwardAcquired(const CSocketRequest&)
{
    StageCheckpoint(kConversion);
}

template <class Base>
Int64 TThroughputMeasuringSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    // Cleared first so that a peek that fails or moves nothing leaves 0, which makes ForwardEnd
    // skip the transfer.
    m_peekFrames = 0;
    const Int64 r = CDataSocket::ForwardPeek(request);
    if (r > 0) {
        CFrameOps* ops = request.buffer.traits.GetFrameOps();
        // Counts what the peek returned rather than what was requested.
        const Int64 n = ops != nullptr ? ops->GetResourceUsage(request.buffer, r, 2, nullptr) : r;
        if (n > 0) {
            m_peekFrames = n;
            // Taken after the default peek, so the time spent in it belongs to the conversion
            // stage.
            StageCheckpoint(kOutput);
        }
    }
    return r;
}

template <class Base>
void TThroughputMeasuringSocket<Base>::ForwardEnd(const CSocketRequest&, Int64)
{
    if (m_peekFrames <= 0)
        return;
    StageCheckpoint(kEnd);
    // The end checkpoint also serves as the current time, which keeps the window test and the
    // stage times on one clock reading.
    const LXTimeStamp now = m_checkpointTimes[kEnd];
    m_windowFrames += m_peekFrames;
    for (int s = 0; s < 3; ++s)
        m_stageSeconds[s] +=
            static_cast<double>(m_checkpointTimes[s + 1].nanoseconds - m_checkpointTimes[s].nanoseconds) * 1e-9;

    if (m_lastUpdateTime.nanoseconds == 0) {
        // The first request sets the estimates unsmoothed; its frames and times stay in the window.
        for (int s = 0; s < 3; ++s)
            m_lastThroughput[s] = CalcThroughput(m_windowFrames, m_stageSeconds[s]);
        // Opens the first window without a report; reports start when a later transfer finds the
        // window old enough.
        m_lastUpdateTime = now;
        return;
    }
    // Until the window is old enough, frames and stage times just accumulate.
    if (now.nanoseconds - m_lastUpdateTime.nanoseconds < m_minimumWindow.nanoseconds)
        return;

    double estimate[3];
    double smallest = 1.0;
    double largest = 1.0;
    bool reported = false;
    for (int s = 0; s < 3; ++s) {
        // Each stage is smoothed separately over the same frames: 4800 frames that spent 0.1 s in
        // a stage give 48000, and with alpha 0.5 and a last value of 40000 the estimate is 44000.
        estimate[s] = (1.0 - m_alpha) * m_lastThroughput[s] + m_alpha * CalcThroughput(m_windowFrames, m_stageSeconds[s]);
        // A stage without an estimate yields 1, which cannot trigger a report. A stage that gains
        // its first positive estimate yields 100, far outside a usual band.
        const double ratio = estimate[s] <= 0.0                  ? 1.0
                             : m_lastReportedThroughput[s] > 0.0 ? estimate[s] / m_lastReportedThroughput[s]
                                                                 : 100.0;
        smallest = std::min(smallest, ratio);
        largest = std::max(largest, ratio);
        reported = reported || m_lastReportedThroughput[s] > 0.0;
    }
    // One stage leaving the band is enough. With threshold 0.05, reported 1000 and 2000 against
    // estimates 900 and 2000 give ratios 0.9 and 1, and 0.9 is below 0.95.
    const bool report = (m_maxReportInterval.nanoseconds != 0 &&
                         now.nanoseconds - m_lastReportTime.nanoseconds >= m_maxReportInterval.nanoseconds) ||
                        !reported || smallest < 1.0 - m_reportThreshold || largest > 1.0 + m_reportThreshold;
    if (report) {
        if (m_logger) {
            CRelayBuffer text(DisplayName());
            text.AddString(": throughput estimates are now: ");
            bool first = true;
            for (int s = 0; s < 3; ++s) {
                // Stages without a positive estimate are left out of the text, so the separator
                // depends on what was written, not on the index.
                if (estimate[s] <= 0.0)
                    continue;
                if (!first)
                    text.AddString(", ");
                first = false;
                text.Add(64, "%.3ffps %s", estimate[s], GetStageName(static_cast<Stage>(s)));
            }
            text.AddString(".");
            RelayLogBuffer(m_logger, "", kRelayLogInfo, text);
        }
        // All three baselines move together, with or without a logger, including those of stages
        // that stayed within the band.
        for (int s = 0; s < 3; ++s)
            m_lastReportedThroughput[s] = estimate[s];
        m_lastReportTime = now;
    }
    // Frames and stage times must be cleared together, or the next window would divide frames by
    // time that belongs to other transfers.
    for (int s = 0; s < 3; ++s) {
        m_lastThroughput[s] = estimate[s];
        m_stageSeconds[s] = 0.0;
    }
    m_windowFrames = 0;
    m_lastUpdateTime = now;
}

template <class Base>
void TThroughputMeasuringSocket<Base>::StageCheckpoint(Stage stage)
{
    // ForwardEnd reads its times from this array, so an override has to call this version or the
    // stage times go stale.
    m_checkpointTimes[stage] = LXTimeStamp::Now();
}

template <class Base>
const char* TThroughputMeasuringSocket<Base>::GetStageName(Stage stage)
{
    // The unsigned cast sends negative values to the default case; kEnd lands there too, as it
    // names no stage.
    switch (static_cast<uint32_t>(stage)) {
    case kInput:
        return "Input";
    case kConversion:
        return "Conversion";
    case kOutput:
        return "Output";
    default:
        return "<Invalid>";
    }
}

template <class Base>
double TThroughputMeasuringSocket<Base>::CalcThroughput(Int64 frames, double seconds)
{
    // Zero stands for no measurement, for example when the clock did not advance during a stage,
    // and also avoids a division by zero.
    return frames > 0 && seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

template <class Base>
const char* TThroughputMeasuringSocket<Base>::DisplayName() const
{
    if (m_name.GetLength() > 0)
        return m_name.GetText();
    const char* name = USRFixTypeIDName(typeid(*this).name());
    return name != nullptr ? name : "<null>";
}

template class TThroughputMeasuringSocket<CDataForwardPullSocket>;
template class TThroughputMeasuringSocket<CDataForwardPushSocket>;
template class TThroughputMeasuringSocket<CDataForwardPumpSocket>;
template class TThroughputMeasuringSocket<CSoundForwardPullSocket>;
template class TThroughputMeasuringSocket<CSoundForwardPushSocket>;
template class TThroughputMeasuringSocket<CSoundForwardPumpSocket>;
