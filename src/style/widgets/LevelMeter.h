// A thin horizontal bar showing an audio level from 0 to 1 as a left-to-right gradient. A
// rise shows at once (at the next frame of the shared tick), a fall slides down at the decay
// rate, and after a large drop from a high level an optional peak marker falls to zero. The
// meter keeps the state and settings; the drawing lives in an implementation made on show
// and deleted on hide, so settings changed while shown apply at the next show.
// Threads: GUI thread.
#pragma once

#include "style/widgets/LevelMeterImpl.h"

#include <QGradientStops>
#include <QVariant>
#include <QWidget>

class NQULevelMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel)
    Q_PROPERTY(double decay READ decay WRITE setDecay)
    Q_PROPERTY(double decayThreshold READ decayThreshold WRITE setDecayThreshold)
    Q_PROPERTY(QVariant peak READ peak WRITE setPeak)
    Q_PROPERTY(double peakDecayRatio READ peakDecayRatio WRITE setPeakDecayRatio)
    Q_PROPERTY(double peakThreshold READ peakThreshold WRITE setPeakThreshold)
    Q_PROPERTY(double peakDecayDeltaThreshold READ peakDecayDeltaThreshold WRITE setPeakDecayDeltaThreshold)
    Q_PROPERTY(QVariant gradient READ gradient WRITE setGradient)
public:
    using _config = NQULevelMeterImpl::_config;

    // Green, yellow, red.
    static const QGradientStops sGradient;

    explicit NQULevelMeter(QWidget* parent = nullptr);
    ~NQULevelMeter() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Below 0, or on a disabled meter: 0; above 1: 1. Allocates nothing.
    void setLevel(double level);
    double level() const;

    // A value outside the open range sets the default (in parentheses).
    void setDecay(double decay);                                      // 0.33 .. 2.5 (1.0)
    void setDecayThreshold(double seconds);                           // 0.05 .. 0.25 (0.1)
    void setPeak(const QVariant& width);                              // a length 0 .. 9, closed (0)
    void setPeakDecayRatio(double ratio);                             // 1 .. 5 (1.0)
    void setPeakThreshold(double level);                              // 0 .. 1 (0.5)
    void setPeakDecayDeltaThreshold(double delta);                    // 0.01 .. 0.25 (0.1)
    // Gradient stops; an unreadable or empty value selects sGradient.
    void setGradient(const QVariant& gradient);

    double decay() const { return m_config.decay; }
    double decayThreshold() const { return m_config.decayThreshold; }
    QVariant peak() const { return m_config.peak; }
    double peakDecayRatio() const { return m_config.peakDecayRatio; }
    double peakThreshold() const { return m_config.peakThreshold; }
    double peakDecayDeltaThreshold() const { return m_config.peakDecayDeltaThreshold; }
    QVariant gradient() const;
    // The stops in use (sGradient when none is set).
    const QGradientStops& gradientStops() const;
    const _config& config() const { return m_config; }

    // The drawing half while shown, else null.
    NQULevelMeterImpl* implementation() const { return m_implementation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double accepted(double level) const;

    NQULevelMeterImpl* m_implementation = nullptr;
    double m_level = 0.0;
    _config m_config;
    QGradientStops m_gradient;
};
