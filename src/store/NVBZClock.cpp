/*
 * Both reads switch on one flag: once frozen they answer from a stored pair of steady time and
 * epoch milliseconds, which a step moves together so that scheduling and expiry stay in step.
 */
#include "store/NVBZClock.h"

#include <QDateTime>

namespace {

bool sFrozen = false;
NVBZClock::SteadyTime sSteady;
qint64 sEpochMs = 0;

}  // namespace

NVBZClock::SteadyTime NVBZClock::steadyNow()
{
    return sFrozen ? sSteady : std::chrono::steady_clock::now();
}

qint64 NVBZClock::epochSeconds()
{
    // Kept in milliseconds so that short steps add up: two steps of 600 ms move this by at least
    // one second.
    return sFrozen ? sEpochMs / 1000 : QDateTime::currentSecsSinceEpoch();
}

void NVBZClock::freeze()
{
    sSteady = std::chrono::steady_clock::now();
    sEpochMs = QDateTime::currentMSecsSinceEpoch();
    sFrozen = true;
}

void NVBZClock::advance(std::chrono::milliseconds step)
{
    if (!sFrozen)
        return;
    sSteady += step;
    sEpochMs += step.count();
}

void NVBZClock::release()
{
    sFrozen = false;
}
