/*
 * Builds a check box and answers the style core's repolishIfNeeded signal by having the core
 * repolish this one widget.
 */
#include "style/widgets/Switch.h"

#include "style/StyleCore.h"

NQUSwitch::NQUSwitch(QWidget* parent) : NQUSwitch(QString(), parent) {}

NQUSwitch::NQUSwitch(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUSwitch::onRepolish);
}

void NQUSwitch::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
