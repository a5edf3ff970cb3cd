/*
 * Hands the parent to the stock tab widget and adds no behaviour.
 */
#include "style/widgets/TabWidget.h"

NQUTabWidget::NQUTabWidget(QWidget* parent) : QTabWidget(parent) {}
