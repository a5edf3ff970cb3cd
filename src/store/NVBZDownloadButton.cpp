/*
 * Paints the progress ring over whatever image the base button draws, and tells the style sheet
 * through two dynamic properties which image that should be. A property change has no effect on
 * the look until the style core re-polishes the button, so the setters do that only when a
 * property really changes; plain progress steps just repaint.
 */
#include "store/NVBZDownloadButton.h"

#include "style/StyleCore.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const char kProgressProperty[] = "nqss-var-PROGRESS";
const char kWarningProperty[] = "nqss-var-WARNING";

}  // namespace

NVBZDownloadButton::NVBZDownloadButton(QWidget* parent) : NQUImageButtonEx(parent)
{
    setProperty(kProgressProperty, false);
    setProperty(kWarningProperty, false);
}

void NVBZDownloadButton::setProgress(int progress)
{
    if (progress == m_progress)
        return;
    // Only a switch between no ring and a ring changes the sheet's image.
    if ((progress < 0) != (m_progress < 0)) {
        setProperty(kProgressProperty, progress >= 0);
        NQUStyleCore::instance()->repolish(this, false);
    }
    // Stores the clamped value, so the paint code meets either exactly -1 or 0 to 100.
    m_progress = progress < 0 ? -1 : std::min(progress, 100);
    update();
}

void NVBZDownloadButton::setWarning(bool warning)
{
    if (warning == m_warning)
        return;
    m_warning = warning;
    setProperty(kWarningProperty, warning);
    NQUStyleCore::instance()->repolish(this, false);
}

void NVBZDownloadButton::paintEvent(QPaintEvent* event)
{
    // The image goes first; the ring is drawn on top of it.
    NQUImageButtonEx::paintEvent(event);
    if (m_progress == -1)
        return;

    const int w = width();
    const int h = height();
    const int s = std::min(w, h);
    const int penWidth = s / 10;
    const int inset = s / 20 + 2;
    // A centred square, inset so that the pen stays within the widget: at 40 by 40 the pen is 4
    // wide, the inset 4 and the ring 32 by 32 at (4, 4).
    const QRectF ring((w - s) / 2 + inset, (h - s) / 2 + inset, s - 2 * inset, s - 2 * inset);

    NQUStyleCore* core = NQUStyleCore::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(core->variableColor(QStringLiteral("NVBZ_DOWNLOAD_BUTTON_GROOVE_COLOR")), penWidth, Qt::SolidLine,
             Qt::RoundCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawArc(ring, 0, 360 * 16);

    pen.setColor(core->variableColor(QStringLiteral("NVBZ_DOWNLOAD_BUTTON_ACCENT_COLOR")));
    painter.setPen(pen);
    const int degrees = int(std::trunc(m_progress / 100.0 * 360.0));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 90 with a negative span runs clockwise from the top: 25 percent is 90 degrees, a
    // span of -1440.
    painter.drawArc(ring, 90 * 16, -degrees * 16);
}
