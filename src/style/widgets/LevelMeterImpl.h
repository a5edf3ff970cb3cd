// The drawing half of a level meter, alive only while the meter is shown. The meter keeps
// the state and settings; an implementation shows them (and animates falls and the peak).
// Threads: GUI thread.
#pragma once

#include <QObject>

class QPaintEvent;

class NQULevelMeterImpl : public QObject {
    Q_OBJECT
public:
    // Settings shared by the meter and its implementation; see NQULevelMeter for the ranges.
    struct _config {
        double decay = 1.0;                   // seconds a fall over the full scale takes
        double decayThreshold = 0.1;          // shorter falls (in seconds) jump
        int peak = 0;                         // width of the peak marker; 0: no marker
        double peakDecayRatio = 1.0;          // the marker falls in peak × decay × ratio seconds
        double peakThreshold = 0.5;           // a marker is left only from above this level
        double peakDecayDeltaThreshold = 0.1; // ... and only by a larger drop than this
    };

    explicit NQULevelMeterImpl(QObject* parent = nullptr) : QObject(parent) {}
    ~NQULevelMeterImpl() override;

    virtual double level() const { return m_level; }
    virtual void setLevel(double level) = 0;
    virtual void paint(QPaintEvent* event) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void resize() = 0;

    _config config;

protected:
    double m_level = 0.0;
};
