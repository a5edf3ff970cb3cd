/*
 * Repolishes a push button on the style core's signal and whenever it is shown, publishing its
 * default-button state first.
 */
#include "style/widgets/PushButton.h"

#include "style/StyleCore.h"

NQUPushButton::NQUPushButton(QWidget* parent) : NQUPushButton(QString(), parent) {}

NQUPushButton::NQUPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUPushButton::onRepolish);
}

void NQUPushButton::onRepolish()
{
    // Set before the repolish, so the sheet sees the current value.
    setProperty("nqss-var-isDefault", isDefault());
    NQUStyleCore::instance()->repolish(this, false);
}

void NQUPushButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    onRepolish();
}
