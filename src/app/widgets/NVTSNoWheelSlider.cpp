/*
 * Passes every wheel event on unhandled, so scrolling over the slider leaves its value alone.
 */
#include "app/widgets/NVTSNoWheelSlider.h"

#include <QWheelEvent>

NVTSNoWheelSlider::NVTSNoWheelSlider(QWidget* parent)
    : QSlider(parent)
{
}

void NVTSNoWheelSlider::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
