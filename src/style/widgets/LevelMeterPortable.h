// The level meter's drawing with QPainter: the gradient up to the shown level, the
// background colour beyond it, a linear fall of d × decay seconds (shorter than the
// threshold: a jump) and a peak marker that falls with an ease-in while fading to the
// gradient's first colour. Time comes from the shared ticker's clock; setLevel and draw
// allocate nothing (the gradient is rendered once per show and size).
// Threads: GUI thread.
#pragma once

#include "style/widgets/LevelMeterImpl.h"

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

class NQULevelMeterPortable : public NQULevelMeterImpl {
    Q_OBJECT
public:
    NQULevelMeterPortable(const QGradientStops& gradient, QWidget* owner);
    ~NQULevelMeterPortable() override;

    void setLevel(double level) override;
    // The level the bar starts at when shown (no fall).
    void setInitialLevel(double level) { m_level = level; }
    void paint(QPaintEvent* event) override;
    void show() override;
    void hide() override;
    void resize() override;

    // Draws the whole bar as it stands now into painter (in the widget's coordinates).
    void draw(QPainter& painter, const QRect& clip) const;
    // Advances the animations to the clock's time and repaints the strip that changed.
    void animate(qint64 now);

    // What is on screen now, for tests and the drawing: the bar's level, and the peak
    // marker's level and colour (level < 0 while no marker shows).
    double shownLevel() const;
    double peakLevel() const;
    QColor peakColor() const;
    bool isFalling() const { return m_fall.active; }

private:
    friend class NQULevelMeterTicker;

    struct Fall {
        bool active = false;
        double from = 0, to = 0;
        qint64 start = 0, duration = 0;
    };
    struct Peak {
        bool visible = false;
        double from = 0;
        QColor color;
        qint64 start = 0, duration = 0;
    };

    bool startDecay(double from, double to, qint64 at);
    void stopDecay(double level);
    void startPeak(double level, qint64 at);
    void stopPeak();
    double fallLevel(qint64 at) const;
    double peakLevelAt(qint64 at) const;
    QColor peakColorAt(qint64 at) const;
    int columnOf(double level) const;
    void markShown();
    void renderGradient();

    QWidget* m_owner;
    QGradientStops m_gradient;
    QColor m_background;
    QImage m_gradientImage;
    bool m_shown = false;
    double m_model = 0.0;  // where the bar rests when no fall runs (a fall's start while it runs)
    Fall m_fall;
    Peak m_peak;
    qint64 m_now = 0;
    // The columns last painted, and the span that needs painting (empty: x0 >= x1).
    int m_paintedBar = 0;
    int m_paintedPeak = -1;
    int m_dirtyFrom = 0, m_dirtyTo = 0;

    // The ticker's intrusive list.
    NQULevelMeterPortable* m_next = nullptr;
    NQULevelMeterPortable* m_previous = nullptr;
    bool m_registered = false;
};
