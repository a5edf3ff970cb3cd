/*
 * Paints the style's widget background itself, because by default a QWidget subclass does not draw
 * one from a style sheet.
 */
#include "style/widgets/HLine.h"

#include <QPainter>
#include <QStyleOption>

NQUHLine::NQUHLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void NQUHLine::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
