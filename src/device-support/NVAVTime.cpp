#include "device-support/NVAVTime.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/time/NplTime.h"

#include <cmath>
#include <cstdio>

namespace {

// The common engine types' module; nothing here writes to it.
NPL_DBG_MODULE("NVHAL");

// Taken before ordinary static initialisers run, so host time stamps made while other files
// initialise already count from load.
struct InitialHostTime {
    InitialHostTime() : microseconds(NVAVGetMonotonicMicroseconds()) {}
    int64_t microseconds;
};
__attribute__((init_priority(101))) const InitialHostTime gInitialHostTime;

struct Parts {
    const char* sign;
    int hours, minutes, seconds, milliseconds;
};

Parts split(int64_t value)
{
    // The magnitude of INT64_MIN is 2^63, which fits the unsigned type.
    const uint64_t m = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    return Parts{value < 0 ? "-" : "",
                 int(uint32_t(m / 3600000000ULL) % 24u),
                 int((m / 60000000ULL) % 60),
                 int((m / 1000000ULL) % 60),
                 int((m / 1000ULL) % 1000)};
}

}  // namespace

const NVAVTimestamp NVAVTimestamp::Invalid(-1);

int64_t NVAVDuration::Scale(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);  // truncates toward zero
}

std::string NVAVTimestamp::ToStringMilliseconds() const
{
    const Parts p = split(m_microseconds);
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d.%03d", p.sign, p.hours, p.minutes, p.seconds, p.milliseconds);
    return buffer;
}

std::string NVAVTimestamp::ToStringSeconds() const
{
    const Parts p = split(m_microseconds);
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d", p.sign, p.hours, p.minutes, p.seconds);
    return buffer;
}

int64_t NVAVGetMonotonicMicroseconds()
{
    return NplTime_GetMonotonicNanoseconds() / 1000;
}

NVAVTimestamp NVAVGetHostTime()
{
    return NVAVTimestamp(NVAVGetMonotonicMicroseconds() - gInitialHostTime.microseconds);
}
