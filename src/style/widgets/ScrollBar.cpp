/*
 * Turns a scroll-bar mode into a property for the sheet, at construction and again when the style
 * core reports a system change.
 */
#include "style/widgets/ScrollBar.h"

#include "style/StyleCore.h"

NQUScrollBar::NQUScrollBar(QWidget* parent, NQUStyle::OSShowScrollBars mode) : QScrollBar(parent), m_mode(mode)
{
    setUp();
}

NQUScrollBar::NQUScrollBar(Qt::Orientation orientation, QWidget* parent, NQUStyle::OSShowScrollBars mode)
    : QScrollBar(orientation, parent), m_mode(mode)
{
    setUp();
}

void NQUScrollBar::setUp()
{
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(NQUStyleCore::instance(), &NQUStyleCore::systemScrollBarsChanged, this,
            &NQUScrollBar::onSystemScrollBarsChanged);
    // No repolish is requested during construction; the property merely has to be there for the
    // first polish.
    adjustSystemScrollBarsAppearance(false);
}

void NQUScrollBar::adjustSystemScrollBarsAppearance(bool repolish)
{
    const NQUStyle::OSShowScrollBars mode =
        m_mode == NQUStyle::scrollBarsUnknown ? NQUStyleCore::instance()->osShowScrollBars() : m_mode;
    // Any resolved mode other than scrollBarsAlways asks for the native look.
    setProperty("nqss-var-shouldUseNative", mode != NQUStyle::scrollBarsAlways);
    if (repolish)
        NQUStyleCore::instance()->repolish(this, false);
}

void NQUScrollBar::onSystemScrollBarsChanged()
{
    adjustSystemScrollBarsAppearance(true);
}
