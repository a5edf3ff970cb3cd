/*
 * Paints by passing the plain widget primitive to the style, since a QWidget subclass does not
 * draw a sheet's background by itself.
 */
#include "style/widgets/VLine.h"

#include <QPainter>
#include <QStyleOption>

NQUVLine::NQUVLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

void NQUVLine::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
