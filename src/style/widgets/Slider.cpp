/*
 * Adds a value balloon, jump-to-click and an optional wheel block to a slider. The tooltip setters
 * store settings and switch feedback on; presentToolTip builds the balloon from them when there is
 * none, and otherwise updates its text and position. Closing destroys the balloon, and the event
 * filter then drops the pointers so the next presentation builds a new one. While shown, the
 * slider also filters its own events, which run through eventFilter before the mouse handlers.
 */
#include "style/widgets/Slider.h"

#include "style/QssParse.h"
#include "style/StyleCore.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

// A length from a sheet ("8px") or a number from code.
double lengthOf(const QVariant& value, bool* found)
{
    // Integers are taken as they are; other types go to the sheet parser, which reports through
    // found whether it read a length.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *found = true;
        return value.toDouble();
    default:
        return NQUQssParse::length(value, nullptr, found);
    }
}

// The fallback unless the value reads as a length of 0 or more.
double lengthOr(const QVariant& value, double fallback)
{
    bool found = false;
    const double number = lengthOf(value, &found);
    // Zero is accepted as a length; a negative or unreadable value gives the fallback.
    return found && number >= 0 ? number : fallback;
}

}  // namespace

const NQUBalloonPopup::_geometry NQUSlider::sDefaultBalloonGeometry{4.0, 6.0, 1.0, 2, 1};

NQUSlider::NQUSlider(QWidget* parent) : QSlider(parent)
{
    setUp();
}

NQUSlider::NQUSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setUp();
}

NQUSlider::~NQUSlider()
{
    // The balloon is a child of the slider and outlives this destructor's body, so its events must
    // stop coming here first.
    if (m_balloon)
        m_balloon->removeEventFilter(this);
}

void NQUSlider::setUp()
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUSlider::onRepolish);
}

void NQUSlider::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}

void NQUSlider::setEnableFeedback(bool enable, Formatter formatter)
{
    // The formatter is replaced along with the flag, so calling this without one clears the
    // earlier one.
    m_feedback = enable;
    m_formatter = std::move(formatter);
}

void NQUSlider::setTooltipArrowLength(const QVariant& value)
{
    // Any of these tooltip setters enables feedback by itself. Geometry, offsets, colours and
    // width are read when a balloon is built, so one already open keeps its old look.
    m_feedback = true;
    m_geometry.arrowLength = lengthOr(value, sDefaultBalloonGeometry.arrowLength);
}

void NQUSlider::setTooltipArrowBase(const QVariant& value)
{
    m_feedback = true;
    m_geometry.arrowBase = lengthOr(value, sDefaultBalloonGeometry.arrowBase);
}

void NQUSlider::setTooltipArrowTipRadius(const QVariant& value)
{
    m_feedback = true;
    m_geometry.arrowTipRadius = lengthOr(value, sDefaultBalloonGeometry.arrowTipRadius);
}

void NQUSlider::setTooltipSideMargin(const QVariant& value)
{
    m_feedback = true;
    m_geometry.sideMargin = int(lengthOr(value, sDefaultBalloonGeometry.sideMargin));
}

void NQUSlider::setTooltipCornerRadius(const QVariant& value)
{
    m_feedback = true;
    m_geometry.cornerRadius = int(lengthOr(value, sDefaultBalloonGeometry.cornerRadius));
}

void NQUSlider::setTooltipOffset(const QVariant& value)
{
    m_feedback = true;
    m_offset = int(lengthOr(value, 0));
}

void NQUSlider::setTooltipSlide(const QVariant& value)
{
    m_feedback = true;
    m_slide = int(lengthOr(value, 0));
}

void NQUSlider::setTooltipBackground(const QVariant& value)
{
    m_feedback = true;
    m_background = NQUQssParse::color(value);
}

void NQUSlider::setTooltipColor(const QVariant& value)
{
    m_feedback = true;
    m_color = NQUQssParse::color(value);
}

void NQUSlider::setTooltipFormat(const QString& format)
{
    m_feedback = true;
    m_format = format;
}

void NQUSlider::setTooltipWidth(const QVariant& value)
{
    m_feedback = true;
    bool found = false;
    const int width = int(lengthOf(value, &found));
    // With -1, presentToolTip sizes the label from its text; a width of 0 counts as unset too.
    m_width = found && width > 0 ? width : -1;
}

QString NQUSlider::tooltipQssOverride() const
{
    return QStringLiteral("NQUSlider-tooltip");
}

QString NQUSlider::prepareToolTip(int value, bool sizing) const
{
    // A format wins over a formatter, and the plain number comes last. The format "%1 dB" with the
    // value 5 gives "5 dB". The sizing flag reaches the formatter alone.
    if (!m_format.isEmpty())
        return m_format.arg(value, 0, 10, QLatin1Char(' '));
    if (m_formatter)
        return m_formatter(this, value, sizing);
    return QString::number(value);
}

QRect NQUSlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void NQUSlider::presentToolTip()
{
    if (!m_feedback)
        return;
    if (!m_balloon) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setProperty("nqss-override", tooltipQssOverride());
        if (m_color.isValid())
            label->setProperty("nqss-var-OS_COLOR_SLIDER_TOOLTIP", m_color.name());
        // Polished before the metrics are read, since the sheet may change the font; the
        // properties it may depend on are set above.
        label->ensurePolished();
        const double s = NQUStyleCore::instance()->scaleFactor();
        const QFontMetrics metrics = label->fontMetrics();
        if (m_width > 0) {
            // The width is scaled, the height is one scaled text line: a width of 40 at scale 1.5
            // gives 60 pixels.
            label->setFixedSize(int(std::lround(m_width * s)), int(std::lround(metrics.lineSpacing() * s)));
        } else {
            // Sized once for the maximum's text, so the balloon keeps its size as the value
            // changes. A formatter whose longest text belongs to another value has to allow for
            // that when sizing is true.
            const QRect bounds = metrics.boundingRect(prepareToolTip(maximum(), true));
            label->setFixedSize(int(std::lround(bounds.width() * s)), int(std::lround(bounds.height() * s)));
        }

        auto* balloon = new NQUBalloonPopup(this, Qt::ToolTip | Qt::FramelessWindowHint);
        balloon->setAttribute(Qt::WA_DeleteOnClose);
        balloon->setBalloonGeometry(m_geometry);
        balloon->setOffset(m_offset, m_slide);
        balloon->setAnchorPlacements({orientation() == Qt::Horizontal ? NQUPopup::Above : NQUPopup::LeftOf});
        balloon->setContentsWidget(label);
        balloon->setProperty("nqss-override", tooltipQssOverride());
        if (m_background.isValid())
            balloon->setProperty("nqss-var-OS_COLOR_SLIDER_TOOLTIP_BG", m_background.name());
        // Lets eventFilter see the balloon's Close event and forget it before it is deleted.
        balloon->installEventFilter(this);
        m_balloon = balloon;
        m_label = label;
    }
    if (m_label)
        m_label->setText(prepareToolTip(value(), false));
    const QRect handle = handleRect();
    // Runs for an existing balloon as well, which is how it follows the handle.
    m_balloon->present(QRect(mapToGlobal(handle.topLeft()), handle.size()));
}

void NQUSlider::dismissToolTip()
{
    if (m_balloon && m_balloon->isVisible())
        m_balloon->close();
}

void NQUSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QRect handle = handleRect();
        const QPoint at = event->position().toPoint();
        // A press on the handle itself leaves the value alone; elsewhere the handle jumps to the
        // pointer.
        if (!handle.contains(at)) {
            int value = 0;
            if (orientation() == Qt::Horizontal) {
                // Half the handle's width is taken off to centre it on the pointer. For the range
                // 0 to 100, a width of 210, a handle of 10 and a press at x 105, the position is
                // 100 of 200 and the value 50.
                const int position = std::max(at.x() - handle.width() / 2, 0);
                value = QStyle::sliderValueFromPosition(minimum(), maximum(), position, width() - handle.width(),
                                                        invertedAppearance());
            } else {
                const int position = std::max(at.y() - handle.height() / 2, 0);
                // The inversion is the opposite of the horizontal case, because a vertical slider
                // normally has its maximum at the top while y grows downwards.
                value = QStyle::sliderValueFromPosition(minimum(), maximum(), position, height() - handle.height(),
                                                        !invertedAppearance());
            }
            setValue(value);
            // Emitted by hand, as setValue does not report a move while the slider is not held
            // down.
            emit sliderMoved(value);
        }
    }
    // Called after the jump, so the base handler works with the handle's new position and can
    // start a drag from it.
    QSlider::mousePressEvent(event);
    presentToolTip();
}

void NQUSlider::mouseReleaseEvent(QMouseEvent* event)
{
    dismissToolTip();
    QSlider::mouseReleaseEvent(event);
}

void NQUSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    // Refreshes an open balloon but does not open one for a change made by code.
    if (change == SliderValueChange && m_balloon && m_balloon->isVisible())
        presentToolTip();
}

bool NQUSlider::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        dismissToolTip();
    return QSlider::event(event);
}

void NQUSlider::showEvent(QShowEvent* event)
{
    QSlider::showEvent(event);
    // Paired with the removal in hideEvent. Installing the same filter again does not duplicate
    // it.
    installEventFilter(this);
}

void NQUSlider::hideEvent(QHideEvent* event)
{
    removeEventFilter(this);
    QSlider::hideEvent(event);
}

bool NQUSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Close:
            // The filter runs before the handlers, so on a press an old balloon closes here and
            // mousePressEvent then presents a new one.
            dismissToolTip();
            break;
        case QEvent::Leave:
            // While dragging the balloon stays.
            if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) && !isSliderDown())
                dismissToolTip();
            break;
        case QEvent::Wheel:
            if (!m_wheelEnabled) {
                // Ignored as well as filtered, so the wheel event can pass on to a parent such as
                // a scroll area.
                event->ignore();
                return true;
            }
            break;
        case QEvent::ToolTip:
            presentToolTip();
            // Returning true replaces the standard tooltip with the balloon.
            return true;
        default:
            break;
        }
    } else if (watched == m_balloon && event->type() == QEvent::Close) {
        m_balloon->removeEventFilter(this);
        // The balloon deletes itself after closing, so both pointers are dropped now; the label
        // goes with it.
        m_balloon = nullptr;
        m_label = nullptr;
    }
    return QSlider::eventFilter(watched, event);
}
