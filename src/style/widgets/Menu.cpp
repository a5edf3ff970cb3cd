/*
 * Connects the style core's repolishIfNeeded signal to a slot that has the menu repolished.
 */
#include "style/widgets/Menu.h"

#include "style/StyleCore.h"

NQUMenu::NQUMenu(QWidget* parent) : QMenu(parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUMenu::onRepolish);
}

void NQUMenu::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
