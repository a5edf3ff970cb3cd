/*
 * Validates and stores a level meter's level and settings, and forwards events to a drawing object
 * that exists between show and hide. showEvent copies the stored state into a new
 * NQULevelMeterPortable; from then on setLevel updates both copies, so the level outlives the
 * drawing object when hideEvent deletes it. m_implementation is null while hidden, and the event
 * handlers test it before use.
 */
#include "style/widgets/LevelMeter.h"

#include "style/QssParse.h"
#include "style/widgets/LevelMeterPortable.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

// Equal colours at 0 and 0.65 keep the first part of the bar plain; blending starts above 0.65.
const QGradientStops NQULevelMeter::sGradient{
    {0.0, QColor(0x20, 0xB9, 0x54)},
    {0.65, QColor(0x20, 0xB9, 0x54)},
    {0.82, QColor(0xD0, 0xD9, 0x23)},
    {1.0, QColor(0xD9, 0x23, 0x23)},
};

NQULevelMeter::NQULevelMeter(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt then no longer clears the background, so a paint has to cover its whole region;
    // paintEvent therefore fills the rectangle even without an implementation.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

NQULevelMeter::~NQULevelMeter()
{
    delete m_implementation;
}

QSize NQULevelMeter::sizeHint() const
{
    return QSize(200, 4);
}

QSize NQULevelMeter::minimumSizeHint() const
{
    return QSize(0, 4);
}

double NQULevelMeter::accepted(double level) const
{
    if (level < 0 || !isEnabled())
        return 0.0;
    return std::min(level, 1.0);
}

void NQULevelMeter::setLevel(double level)
{
    m_level = accepted(level);
    if (m_implementation)
        m_implementation->setLevel(m_level);
}

double NQULevelMeter::level() const
{
    return m_implementation ? m_implementation->level() : m_level;
}

void NQULevelMeter::setDecay(double decay)
{
    // Out-of-range input is replaced, not clamped: 3.0 gives 1.0 rather than 2.5, and so does the
    // bound 2.5 itself.
    m_config.decay = decay > 0.33 && decay < 2.5 ? decay : 1.0;
}

void NQULevelMeter::setDecayThreshold(double seconds)
{
    m_config.decayThreshold = seconds > 0.05 && seconds < 0.25 ? seconds : 0.1;
}

void NQULevelMeter::setPeak(const QVariant& width)
{
    bool ok = false;
    const int value = int(NQUQssParse::length(width, nullptr, &ok));
    // The length is cut to an integer before the range test, so 9.6 counts as 9.
    m_config.peak = ok && value >= 0 && value <= 9 ? value : 0;
}

void NQULevelMeter::setPeakDecayRatio(double ratio)
{
    m_config.peakDecayRatio = ratio > 1 && ratio < 5 ? ratio : 1.0;
}

void NQULevelMeter::setPeakThreshold(double level)
{
    m_config.peakThreshold = level > 0 && level < 1 ? level : 0.5;
}

void NQULevelMeter::setPeakDecayDeltaThreshold(double delta)
{
    m_config.peakDecayDeltaThreshold = delta > 0.01 && delta < 0.25 ? delta : 0.1;
}

void NQULevelMeter::setGradient(const QVariant& gradient)
{
    m_gradient = NQUQssParse::gradient(gradient);
}

QVariant NQULevelMeter::gradient() const
{
    return QVariant::fromValue(gradientStops());
}

const QGradientStops& NQULevelMeter::gradientStops() const
{
    // The result is never empty, which the implementation relies on when it takes the first and
    // last stop.
    return m_gradient.isEmpty() ? sGradient : m_gradient;
}

void NQULevelMeter::paintEvent(QPaintEvent* event)
{
    if (m_implementation) {
        m_implementation->paint(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void NQULevelMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_implementation)
        m_implementation->resize();
}

void NQULevelMeter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_implementation)
        return;
    auto* implementation = new NQULevelMeterPortable(gradientStops(), this);
    // Settings and level must be in place before show, which puts the bar at that level without a
    // fall.
    implementation->config = m_config;
    implementation->setInitialLevel(m_level);
    m_implementation = implementation;
    m_implementation->show();
}

void NQULevelMeter::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_implementation)
        return;
    m_implementation->hide();
    delete m_implementation;
    m_implementation = nullptr;
}

void NQULevelMeter::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling runs the current level through accepted, which turns 0.6 into 0; enabling again
    // leaves it at 0 until the next setLevel.
    if (event->type() == QEvent::EnabledChange)
        setLevel(level());
}
