// The one animation tick of all level meters on screen. Meters register while shown; a
// meter marks the strip that changed, and each tick repaints the marked strips and moves
// the falling bars and peak markers. The clock is injectable: tests set their own and call
// tick() themselves.
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class NQULevelMeterPortable;

class NQULevelMeterTicker : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // microseconds, monotonic

    static NQULevelMeterTicker* instance();

    // An empty clock restores the steady clock.
    void setClock(Clock clock);
    qint64 now() const;

    // Runs one frame: every registered meter animates and repaints what changed.
    void tick();

    // The meters are an intrusive list: registering allocates nothing.
    void add(NQULevelMeterPortable* meter);
    void remove(NQULevelMeterPortable* meter);

    static constexpr int kFrameMs = 16;

private:
    NQULevelMeterTicker();

    Clock m_clock;
    QTimer m_timer;
    NQULevelMeterPortable* m_first = nullptr;
};
