/*
 * Draws one filled rounded bar, centred across the width and inset by the vertical margin. The
 * stored geometry feeds both the size hints and the painting.
 */
#include "app/widgets/NVTSListWidgetIndicator.h"

#include <QPainter>

NVTSListWidgetIndicator::NVTSListWidgetIndicator(QWidget* parent) : QWidget(parent) {}

void NVTSListWidgetIndicator::setIndicatorGeometry(int width, int radius, int horizontalMargin, int verticalMargin,
                                                   const QColor& color)
{
    m_width = width;
    m_radius = radius;
    m_horizontalMargin = horizontalMargin;
    m_verticalMargin = verticalMargin;
    m_color = color;
    // The hints depend on these values, so a surrounding layout must ask for them again.
    updateGeometry();
}

QSize NVTSListWidgetIndicator::minimumSizeHint() const
{
    return QSize(2 * m_horizontalMargin + m_width, 2 * m_verticalMargin);
}

QSize NVTSListWidgetIndicator::sizeHint() const
{
    return minimumSizeHint();
}

void NVTSListWidgetIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(m_color, Qt::SolidPattern));
    // With margin 30 the bar is 0 tall at height 60 and 40 tall at height 100.
    painter.drawRoundedRect(QRect((width() - m_width) / 2, m_verticalMargin, m_width, height() - 2 * m_verticalMargin),
                            m_radius, m_radius);
}
