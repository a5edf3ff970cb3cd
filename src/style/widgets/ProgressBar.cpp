/*
 * Ties a progress bar to the style core, so that its repolishIfNeeded signal has the bar
 * repolished.
 */
#include "style/widgets/ProgressBar.h"

#include "style/StyleCore.h"

NQUProgressBar::NQUProgressBar(QWidget* parent) : QProgressBar(parent)
{
    connect(NQUStyleCore::instance(), &NQUStyleCore::repolishIfNeeded, this, &NQUProgressBar::onRepolish);
}

void NQUProgressBar::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
