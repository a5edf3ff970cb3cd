/*
 * Keeps a check box in step with the engine's style sheets by polishing it again whenever the
 * engine signals a change.
 */
#include "style/widgets/CheckBox.h"

#include "style/StyleCore.h"

NQUCheckBox::NQUCheckBox(QWidget* parent) : NQUCheckBox(QString(), parent) {}

NQUCheckBox::NQUCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUCheckBox::onRepolish);
}

void NQUCheckBox::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
