#include "av-engine/NVAVUnitPinStatistics.h"

#include "av-engine/NVAVMediaBuffer.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVAVUnit");

void NVAVUnitPinStatistics::AnalyzeFrame(const std::shared_ptr<NVAVMediaBuffer>& buffer)
{
    if (!buffer)
        return;
    ++frames;
    bytes += buffer->GetUsedBufferSize();
    if (buffer->duration.Microseconds() > 0) {
        if (m_expectedTimestamp.Microseconds() >= 0) {
            const int64_t d = m_expectedTimestamp - buffer->timestamp;
            if (d < -1 || d > 1) {
                ++gaps;
                lostTimeUs += d;
            }
        }
        m_expectedTimestamp = buffer->timestamp;
        m_expectedTimestamp += buffer->duration;
    }
    m_lastTimestamp = buffer->timestamp;
    hasData = true;
}

void NVAVUnitPinStatistics::Reset()
{
    frames = 0;
    bytes = 0;
    gaps = 0;
    lostTimeUs = -1;
    hasData = false;
    m_expectedTimestamp = NVAVTimestamp(-1);
}

void NVAVUnitPinStatistics::Dump(int32_t pinIndex, bool input) const
{
    if (!hasData)
        return;
    NPL_INF("| %3s %2d | Frames: %8lld | Bytes: %20lld | Gaps: %8lld | Lost: %+.03f sec |\n", input ? "In" : "Out",
            pinIndex, static_cast<long long>(frames), static_cast<long long>(bytes), static_cast<long long>(gaps),
            static_cast<double>(lostTimeUs) / 1000000.0);
}
