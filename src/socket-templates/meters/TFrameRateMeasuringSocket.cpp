/*
 * Measures the flow in the peek hook, from the batch sizes and the clock, and then leaves the
 * batch to the default peek. The first batch only starts the clock; later ones add frames and tags
 * until the window is old enough to close. Closing it blends the window's rates into the smoothed
 * ones, decides on a report and starts the next window at the same instant, so no time is lost
 * between windows. No timer is involved: without passing frames no window closes and no report is
 * made.
 */
#include "socket-templates/meters/TFrameRateMeasuringSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/time/TimeDescriptions.h"

#include "portable-core/runtime/USRRuntime.h"

#include <typeinfo>

template <class Base>
TFrameRateMeasuringSocket<Base>::TFrameRateMeasuringSocket(const TSocketTemplateTarget<Base>& target,
                                                           double initialRate, const char* name,
                                                           const CCountedPtr<CRelayLogger>& logger,
                                                           double reportThreshold,
                                                           const LXDuration& maxReportInterval, double alpha,
                                                           const LXDuration& minimumWindow, bool logAllCalls,
                                                           int spareValue)
    : Base(target), m_maxReportInterval(maxReportInterval), m_minimumWindow(minimumWindow),
      m_reportThreshold(reportThreshold), m_alpha(alpha), m_name(name), m_logger(logger),
      m_lastFrameRate(initialRate), m_lastReportedFrameRate(initialRate), m_spareValue(spareValue),
      m_logAllCalls(logAllCalls)
{
    // A window must take time to close: its rate divides by the time it lasted.
    if (minimumWindow.nanoseconds <= 0)
        NPLThrow(kSocketParameterError);
    // The logger is optional; everything after this line only builds the start message.
    if (!m_logger)
        return;
    const char* shown = GetName();
    CRelayBuffer line(shown != nullptr ? shown : "<null>");
    line.Add(64, " started with alpha %.3f, minimum window ", alpha);
    GetDurationDescription(line, minimumWindow);
    line.Add(64, ", report threshold %.3f", reportThreshold);
    if (logAllCalls)
        line.AddString(", log all calls");
    line.Add(64, ", initial rate %.3f.", initialRate);
    RelayLogBuffer(m_logger, "", kRelayLogInfo, line);
}

template <class Base>
TFrameRateMeasuringSocket<Base>::~TFrameRateMeasuringSocket() = default;

template <class Base>
const char* TFrameRateMeasuringSocket<Base>::GetName() const
{
    if (m_name.GetLength() > 0)
        return m_name.GetText();
    // While the constructor runs, typeid gives this class even if a derived object is being built,
    // so the start line of an unnamed socket can differ from later messages.
    return USRFixTypeIDName(typeid(*this).name());
}

template <class Base>
Int64 TFrameRateMeasuringSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    const Int64 n = request.requested;
    if (n > 0) {
        // A request with an unknown position continues from the running position, which advances
        // by n below.
        if (request.position != kInt64Unknown)
            m_position = request.position;
        CFrameOps* ops = request.buffer.traits.GetFrameOps();
        // The traits' frame operations may count fewer or more frames than n; without them every
        // unit of the batch counts as one frame and only side bands count as tags.
        const Int64 frames = ops != nullptr ? ops->GetResourceUsage(request.buffer, n, 2, nullptr) : n;
        int32_t tags = ops != nullptr ? static_cast<int32_t>(ops->GetResourceUsage(request.buffer, n, 4, nullptr)) : 0;
        // A negative count is taken as no tags, so it cannot reduce the side bands added next.
        if (tags < 0)
            tags = 0;
        if (request.sidebandList != nullptr)
            tags += request.sidebandList->GetCount();
        const LXTimeStamp now = LXTimeStamp::Now();

        if (m_logAllCalls && m_logger) {
            const char* shown = GetName();
            CRelayBuffer line(shown != nullptr ? shown : "<null>");
            // The position logged is that of the start of the batch, since m_position moves on
            // only at the end.
            line.Add(128, ": %lld/%lld/%lld/%d at ", static_cast<long long>(m_position), static_cast<long long>(n),
                     static_cast<long long>(frames), tags);
            GetTimeStampDescription(line, now, false);
            line.AddString(", sideband: ");
            if (request.sidebandList != nullptr)
                request.sidebandList->GetDescription(line);
            RelayLogBuffer(m_logger, "", kRelayLogVerbose, line);
        }

        // Zero marks a window that was never opened. The first batch's frames arrived before the
        // clock started, so counting them would make the first rate too high.
        if (m_windowStart.nanoseconds == 0) {
            // The first batch opens the window; it is not counted.
            m_windowStart = now;
            m_lastReportTime = now;
        } else if (frames > 0) {
            m_windowFrames += frames;
            m_windowTags += tags;
            const int64_t elapsed = now.nanoseconds - m_windowStart.nanoseconds;
            // Batches without frames do not get here, so they neither add their tags nor close a
            // window.
            if (elapsed >= m_minimumWindow.nanoseconds && elapsed > 0) {
                const double perSecond = 1e9 / static_cast<double>(elapsed);
                // With alpha 0.25, a last rate of 100 and 60 frames in 0.5 s, the window ran at
                // 120 and the new rate is 0.75 x 100 + 0.25 x 120 = 105. The first window is
                // blended with the initial rate given to the constructor.
                const double rate = (1.0 - m_alpha) * m_lastFrameRate + m_alpha * (m_windowFrames * perSecond);
                // A negative last tag rate means there is none yet, so the first window's value is
                // taken unsmoothed.
                const double tagRate = m_lastTagRate < 0.0
                                           ? m_windowTags * perSecond
                                           : (1.0 - m_alpha) * m_lastTagRate + m_alpha * (m_windowTags * perSecond);
                const double ratio = m_lastReportedFrameRate > 0.0 ? rate / m_lastReportedFrameRate : 0.0;
                // The comparison is with the last reported rate, not the last rate, so slow drift
                // adds up until it is reported. With threshold 0.1 and 100 reported, 105 stays
                // silent and 113 reports. A zero maxReportInterval turns the time condition off,
                // and the tag rate alone never triggers a report.
                const bool report =
                    (m_maxReportInterval.nanoseconds != 0 &&
                     now.nanoseconds - m_lastReportTime.nanoseconds >= m_maxReportInterval.nanoseconds) ||
                    m_lastReportedFrameRate <= 0.0 || ratio < 1.0 - m_reportThreshold ||
                    ratio > 1.0 + m_reportThreshold;
                if (report) {
                    if (m_logger) {
                        const CDataTraits& traits = request.buffer.traits;
                        // Raw frames of size 1 are shown as bits: a rate of 1000 becomes 8000 bps.
                        if (traits.IsRaw() && traits.GetFrameSize() == 1)
                            RelayLog(m_logger, "", kRelayLogInfo,
                                     "%s: bitrate estimate is now %.0f bps, tag rate is %.2f tags/sec.", GetName(),
                                     8.0 * rate, tagRate);
                        else
                            RelayLog(m_logger, "", kRelayLogInfo,
                                     "%s: frame rate estimate is now %.2f frames/sec, tag rate is now %.2f tags/sec.",
                                     GetName(), rate, tagRate);
                    }
                    // The baseline moves even without a logger, so the getter for the reported
                    // rate works either way.
                    m_lastReportedFrameRate = rate;
                    m_lastReportTime = now;
                }
                m_lastFrameRate = rate;
                m_lastTagRate = tagRate;
                m_windowStart = now;
                m_windowFrames = 0;
                m_windowTags = 0;
            }
        }
        // Advances by the request's own units, not by the frame count used for the rate.
        m_position += n;
    }
    return CDataSocket::ForwardPeek(request);
}

template class TFrameRateMeasuringSocket<CDataForwardPullSocket>;
template class TFrameRateMeasuringSocket<CDataForwardPushSocket>;
template class TFrameRateMeasuringSocket<CDataForwardPumpSocket>;
template class TFrameRateMeasuringSocket<CSoundForwardPullSocket>;
template class TFrameRateMeasuringSocket<CSoundForwardPushSocket>;
template class TFrameRateMeasuringSocket<CSoundForwardPumpSocket>;
