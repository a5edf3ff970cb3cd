/*
 * Animates and paints the bar and its peak marker for one owner widget. setLevel records the new
 * level and decides whether a fall or a marker starts; animate, called on each tick, finishes or
 * chains falls and asks the owner to repaint the changed columns. Both store the time in m_now,
 * and draw works from that stored time, so a paint shows the same columns that markShown recorded.
 * show must come first, as it renders the gradient and registers with the ticker.
 */
#include "style/widgets/LevelMeterPortable.h"

#include "style/widgets/LevelMeterTicker.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMicros = 1e6;

// The compositor's ease-in timing: the cubic Bézier through (0.42, 0) and (1, 1).
double easeIn(double u)
{
    if (u <= 0)
        return 0;
    if (u >= 1)
        return 1;
    // x grows steadily with the curve parameter s, so 30 halvings find the s where x equals u to
    // about one part in 10^9; y at that s is the result. For u = 0.5, s is about 0.374 and the
    // result about 0.315.
    double lo = 0, hi = 1, s = u;
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        const double x = 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s + s * s * s;
        (x < u ? lo : hi) = s;
    }
    return 3 * (1 - s) * s * s + s * s * s;
}

QColor opaque(QColor color)
{
    // A translucent colour would blend with what an earlier paint left, as the owner is not
    // cleared before painting.
    color.setAlphaF(1.0);
    return color;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

NQULevelMeterPortable::NQULevelMeterPortable(const QGradientStops& gradient, QWidget* owner)
    : NQULevelMeterImpl(owner), m_owner(owner), m_gradient(gradient)
{
}

NQULevelMeterPortable::~NQULevelMeterPortable()
{
    // Leaves the ticker's list before the object dies, or the next tick would follow a dangling
    // pointer; after hide this does nothing.
    NQULevelMeterTicker::instance()->remove(this);
}

void NQULevelMeterPortable::show()
{
    if (m_shown)
        return;
    m_shown = true;
    m_background = opaque(m_owner->palette().color(QPalette::Window));
    renderGradient();
    m_model = m_level;
    m_fall = Fall();
    m_peak = Peak();
    m_now = NQULevelMeterTicker::instance()->now();
    // The full update below covers the whole widget, so the painted columns are preset and the
    // dirty span starts empty.
    m_paintedBar = columnOf(m_level);
    m_paintedPeak = -1;
    m_dirtyFrom = m_dirtyTo = 0;
    NQULevelMeterTicker::instance()->add(this);
    m_owner->update();
}

void NQULevelMeterPortable::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    NQULevelMeterTicker::instance()->remove(this);
    stopDecay(m_level);
    stopPeak();
}

void NQULevelMeterPortable::resize()
{
    if (!m_shown)
        return;
    renderGradient();
    // Columns depend on the width, so the remembered ones are recomputed for the new size.
    m_paintedBar = columnOf(shownLevel());
    m_paintedPeak = m_peak.visible ? columnOf(peakLevel()) : -1;
    m_owner->update();
}

void NQULevelMeterPortable::renderGradient()
{
    const double ratio = m_owner->devicePixelRatioF();
    const QSize size = m_owner->size() * ratio;
    // At least one pixel, since a painter cannot open a null image. A 200×4 widget at a ratio of
    // 1.5 gets 300×6 pixels, and setDevicePixelRatio keeps the painting in widget coordinates.
    m_gradientImage = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_gradientImage.setDevicePixelRatio(ratio);
    QLinearGradient gradient(0, 0, m_owner->width(), 0);
    for (const auto& [position, color] : m_gradient)
        gradient.setColorAt(position, opaque(color));
    QPainter painter(&m_gradientImage);
    painter.fillRect(QRect(QPoint(0, 0), m_owner->size()), gradient);
}

int NQULevelMeterPortable::columnOf(double level) const
{
    return int(std::lround(level * m_owner->width()));
}

double NQULevelMeterPortable::fallLevel(qint64 at) const
{
    // The duration is at least 1, so the division holds. A fall from 0.8 to 0.3 over 500000 µs
    // stands at 0.55 after 250000.
    const double u = std::clamp(double(at - m_fall.start) / double(m_fall.duration), 0.0, 1.0);
    return m_fall.from + (m_fall.to - m_fall.from) * u;
}

double NQULevelMeterPortable::peakLevelAt(qint64 at) const
{
    const double u = double(at - m_peak.start) / double(m_peak.duration);
    return m_peak.from * (1.0 - easeIn(u));
}

QColor NQULevelMeterPortable::peakColorAt(qint64 at) const
{
    const double u = double(at - m_peak.start) / double(m_peak.duration);
    return mix(m_peak.color, opaque(m_gradient.first().second), easeIn(u));
}

double NQULevelMeterPortable::shownLevel() const
{
    return m_fall.active ? fallLevel(m_now) : m_model;
}

double NQULevelMeterPortable::peakLevel() const
{
    return m_peak.visible ? peakLevelAt(m_now) : -1.0;
}

QColor NQULevelMeterPortable::peakColor() const
{
    return m_peak.visible ? peakColorAt(m_now) : QColor();
}

bool NQULevelMeterPortable::startDecay(double from, double to, qint64 at)
{
    // At a decay of 1, 0.8 to 0.3 takes 0.5 s; 0.9 to 0.85 would take 0.05 s, under the default
    // threshold of 0.1, so nothing starts and the caller makes the bar jump.
    const double seconds = (from - to) * config.decay;
    if (seconds < config.decayThreshold)
        return false;
    stopDecay(from);
    m_fall.active = true;
    m_fall.from = from;
    m_fall.to = to;
    m_fall.start = at;
    m_fall.duration = std::max<qint64>(1, std::llround(seconds * kMicros));
    return true;
}

void NQULevelMeterPortable::stopDecay(double level)
{
    if (!m_fall.active)
        return;
    m_fall.active = false;
    m_model = level;
}

void NQULevelMeterPortable::startPeak(double level, qint64 at)
{
    stopPeak();
    m_peak.visible = true;
    m_peak.from = level;
    m_peak.color = opaque(m_gradient.last().second);
    // The marker takes the colour of the first later stop above its level, or the last colour if
    // there is none: in the default gradient 0.7 picks the stop at 0.82.
    for (qsizetype i = 1; i < m_gradient.size(); ++i) {
        if (m_gradient[i].first > level) {
            m_peak.color = opaque(m_gradient[i].second);
            break;
        }
    }
    m_peak.start = at;
    m_peak.duration = std::max<qint64>(1, std::llround(level * config.decay * config.peakDecayRatio * kMicros));
}

void NQULevelMeterPortable::stopPeak()
{
    m_peak.visible = false;
}

void NQULevelMeterPortable::setLevel(double x)
{
    const double old = m_level;
    m_level = x;
    if (!m_shown)
        return;
    const qint64 now = NQULevelMeterTicker::instance()->now();
    m_now = now;
    if (m_fall.active) {
        // A rise below the fall's start lets the fall run on; it continues to x afterwards.
        if (x >= m_model)
            stopDecay(x);
        if (m_peak.visible && std::max(fallLevel(now), x) > peakLevelAt(now))
            stopPeak();
    } else {
        if (x < old) {
            if (!startDecay(old, x, now))
                m_model = m_level;
        } else if (x > old) {
            m_model = m_level;
        }
        if (m_peak.visible && std::max(m_model, x) > peakLevelAt(now))
            stopPeak();
    }
    // This compares the last two levels set, not the bar shown. With the default thresholds, 0.9
    // to 0.7 leaves a marker, 0.6 to 0.55 is too small a drop and 0.4 to 0 starts too low. A
    // marker still falling is not restarted.
    if (config.peak > 0 && !m_peak.visible && old - x > config.peakDecayDeltaThreshold && old > config.peakThreshold)
        startPeak(old, now);
    markShown();
}

void NQULevelMeterPortable::animate(qint64 now)
{
    m_now = now;
    // The next fall starts when the last one ended, not at this later tick, so no time is lost: if
    // 0.8 to 0.4 ended at 400000 µs and the level is now 0.1, a tick at 410000 already shows 0.39
    // at a decay of 1. The loop repeats in case that fall is over too.
    while (m_fall.active && now >= m_fall.start + m_fall.duration) {
        const qint64 end = m_fall.start + m_fall.duration;
        const double target = m_fall.to;
        stopDecay(target);
        if (target > m_level) {
            if (!startDecay(target, m_level, end))
                m_model = m_level;
        } else if (m_level > target) {
            m_model = m_level;
        }
    }
    if (m_peak.visible && now >= m_peak.start + m_peak.duration)
        stopPeak();
    markShown();
    if (m_dirtyFrom < m_dirtyTo) {
        m_owner->update(QRect(m_dirtyFrom, 0, m_dirtyTo - m_dirtyFrom, m_owner->height()));
        m_dirtyFrom = m_dirtyTo = 0;
    }
}

// Spans are half-open and merged into one covering them all: a bar going from column 100 to 80
// marks 80 to 100, and a marker 2 wide at 150 widens that to 80 to 152. The span grows until
// animate passes it to update, so several setLevel calls between two ticks lose nothing.
void NQULevelMeterPortable::markShown()
{
    const int bar = columnOf(shownLevel());
    const int peak = m_peak.visible ? columnOf(peakLevel()) : -1;
    int from = m_dirtyFrom, to = m_dirtyTo;
    auto add = [&from, &to](int a, int b) {
        if (a >= b)
            return;
        if (from >= to) {
            from = a;
            to = b;
        } else {
            from = std::min(from, a);
            to = std::max(to, b);
        }
    };
    if (bar != m_paintedBar)
        add(std::min(bar, m_paintedBar), std::max(bar, m_paintedBar));
    if (peak != m_paintedPeak || m_peak.visible) {
        // A fading marker changes colour even where it stands still.
        if (m_paintedPeak >= 0)
            add(m_paintedPeak, m_paintedPeak + config.peak);
        if (peak >= 0)
            add(peak, peak + config.peak);
    }
    m_dirtyFrom = from;
    m_dirtyTo = to;
    m_paintedBar = bar;
    m_paintedPeak = peak;
}

void NQULevelMeterPortable::paint(QPaintEvent* event)
{
    QPainter painter(m_owner);
    draw(painter, event->rect());
}

void NQULevelMeterPortable::draw(QPainter& painter, const QRect& clip) const
{
    const int w = m_owner->width();
    const int h = m_owner->height();
    const int bar = std::clamp(columnOf(shownLevel()), 0, w);
    const QRect gradientPart = QRect(0, 0, bar, h).intersected(clip);
    if (!gradientPart.isEmpty()) {
        const double ratio = m_gradientImage.devicePixelRatio();
        // drawImage takes the source in image pixels: x 40 and width 20 at a ratio of 1.5 become
        // 60 and 30.
        const QRectF source(gradientPart.x() * ratio, gradientPart.y() * ratio, gradientPart.width() * ratio,
                            gradientPart.height() * ratio);
        painter.drawImage(QRectF(gradientPart), m_gradientImage, source);
    }
    const QRect rest = QRect(bar, 0, w - bar, h).intersected(clip);
    if (!rest.isEmpty())
        painter.fillRect(rest, m_background);
    if (m_peak.visible) {
        const QRect marker = QRect(columnOf(peakLevelAt(m_now)), 0, config.peak, h).intersected(clip);
        if (!marker.isEmpty())
            painter.fillRect(marker, peakColorAt(m_now));
    }
}
