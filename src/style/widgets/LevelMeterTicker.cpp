/*
 * Drives the animation of the shown level meters from one shared timer and clock. The first meter
 * added starts the timer and removing the last stops it; each timeout reads the time once and
 * hands it to the meters in turn, so they move in step.
 */
#include "style/widgets/LevelMeterTicker.h"

#include "style/widgets/LevelMeterPortable.h"

#include <chrono>

NQULevelMeterTicker* NQULevelMeterTicker::instance()
{
    // Created on first use and not deleted, so a meter destroyed late at exit can still call
    // remove.
    static NQULevelMeterTicker* ticker = new NQULevelMeterTicker;
    return ticker;
}

NQULevelMeterTicker::NQULevelMeterTicker()
{
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NQULevelMeterTicker::tick);
}

void NQULevelMeterTicker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 NQULevelMeterTicker::now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void NQULevelMeterTicker::tick()
{
    const qint64 at = now();
    // animate must not unregister its meter, since remove clears m_next and would end the walk
    // early.
    for (NQULevelMeterPortable* meter = m_first; meter; meter = meter->m_next)
        meter->animate(at);
}

void NQULevelMeterTicker::add(NQULevelMeterPortable* meter)
{
    if (meter->m_registered)
        return;
    meter->m_registered = true;
    meter->m_previous = nullptr;
    meter->m_next = m_first;
    if (m_first)
        m_first->m_previous = meter;
    m_first = meter;
    if (!m_timer.isActive())
        m_timer.start();
}

void NQULevelMeterTicker::remove(NQULevelMeterPortable* meter)
{
    // hide and the meter's destructor both come here, so a second call has to do nothing.
    if (!meter->m_registered)
        return;
    meter->m_registered = false;
    if (meter->m_previous)
        meter->m_previous->m_next = meter->m_next;
    else
        m_first = meter->m_next;
    if (meter->m_next)
        meter->m_next->m_previous = meter->m_previous;
    meter->m_next = meter->m_previous = nullptr;
    if (!m_first)
        m_timer.stop();
}
