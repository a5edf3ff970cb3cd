/*
 * Reads from the source and then processes the caller's buffer in place, segment by segment. For
 * each segment DoRead feeds the meters, lets every unit derive its gain from them, and applies all
 * gains together in one FadeBuffer call. m_units owns the units, while m_gainUnits holds plain
 * pointers to their gain parts in the form FadeBuffer takes.
 */
#include "socket-templates/gain/CAutomaticGainControlSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/gain/CGainSection.h"

#include <algorithm>

namespace {

// Rounds down for a positive b, where plain division rounds towards zero. At position -1 with an
// interval of 480 this gives -1 and hence the boundary 0; plain division would give 480.
Int64 FloorDiv(Int64 a, Int64 b)
{
    const Int64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

CAutomaticGainControlSocket::CAutomaticGainControlSocket(const CCountedPtr<CSoundPullSocket>& source,
                                                         int sectionCount, const CGainControlSection* sections,
                                                         int updateInterval, int meterPeriod, double limitThresholdDB)
    : TAmplitudeMeasuringSocket<CSoundForwardPullSocket>(source, meterPeriod),
      m_limitThreshold(CGainSection::DBToLevel(limitThresholdDB)), m_sectionCount(std::max(sectionCount, 0)),
      m_updateInterval(updateInterval)
{
    // An interval of 0 would divide by zero in FloorDiv. Null sections are accepted only when
    // there are none to read.
    if (updateInterval < 1 || CSoundPullSocket::GetChannels() > CGainUnit::kMaxChannels ||
        (m_sectionCount > 0 && sections == nullptr))
        NPLThrow(kSocketParameterError);
    m_units = std::make_unique<std::unique_ptr<CAutomaticGainControlUnit>[]>(static_cast<size_t>(m_sectionCount));
    m_gainUnits = std::make_unique<CGainUnit*[]>(static_cast<size_t>(m_sectionCount));
    for (int i = 0; i < m_sectionCount; ++i) {
        m_units[static_cast<size_t>(i)] = std::make_unique<CAutomaticGainControlUnit>(sections[i]);
        m_gainUnits[static_cast<size_t>(i)] = &m_units[static_cast<size_t>(i)]->GetGainUnit();
    }
}

CAutomaticGainControlSocket::~CAutomaticGainControlSocket() = default;

Int64 CAutomaticGainControlSocket::ForwardPeek(const CSocketWriteRequest& peek)
{
    // The qualified call bypasses any override in the measuring base, leaving Accumulate in DoRead
    // as the metering step.
    return CDataSocket::ForwardPeek(peek);
}

Int64 CAutomaticGainControlSocket::DoRead(const CSocketReadRequest& request)
{
    if (request.position != kInt64Unknown && request.position != kInt64Default)
        m_position = request.position;
    const Int64 m = CSoundForwardPullSocket::DoRead(request);
    if (m <= 0)
        return m;
    const CSoundTraits& traits = static_cast<const CSoundPullSocket&>(*this);
    const CAmplitudeMeterSet& meters = *this;
    const Int64 interval = m_updateInterval;
    Int64 at = 0;
    while (at < m) {
        // With an interval of 480, a read of 700 frames at 1000 splits at 1440 into 440 and 260
        // frames.
        const Int64 boundary = interval * (FloorDiv(m_position, interval) + 1);
        const Int64 segment = std::min(boundary - m_position, m - at);
        const CFramePointer frames = request.buffer.Advanced(at);
        // Metering comes before fading, so the units judge the sound as the source delivered it
        // and not their own output.
        Accumulate(CFrameConstPointer(frames), segment);
        for (int i = 0; i < m_sectionCount; ++i)
            m_units[static_cast<size_t>(i)]->Update(meters);
        CGainUnit::FadeBuffer(frames.address, nullptr, true, static_cast<int>(segment), traits, m_gainUnits.get(),
                              m_sectionCount, m_limitThreshold, CAutomaticGainControlUnit::kLevelFloor);
        m_position += segment;
        at += segment;
        // A segment cut off by the end of the read keeps its meter counts, and the next read
        // continues the same interval.
        if (m_position == boundary) {
            for (int c = 0; c < meters.GetChannels(); ++c)
                GetMeter(c) = CAmplitudeMeter{};
        }
    }
    return m;
}
