/*
 * Ties a radio button to the style core: when repolishIfNeeded is emitted, the slot asks the core
 * to repolish the button.
 */
#include "style/widgets/RadioButton.h"

#include "style/StyleCore.h"

NQURadioButton::NQURadioButton(QWidget* parent) : NQURadioButton(QString(), parent) {}

NQURadioButton::NQURadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQURadioButton::onRepolish);
}

void NQURadioButton::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
