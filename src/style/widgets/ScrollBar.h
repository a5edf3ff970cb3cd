// A scroll bar that follows the system's scroll-bar setting: its sheet reads
// "nqss-var-shouldUseNative" and puts the bar on the native or the fusion style.
// Threads: GUI thread.
#pragma once

#include "style/Style.h"

#include <QScrollBar>

class NQUScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // scrollBarsUnknown follows the system's setting; any other mode is kept.
    explicit NQUScrollBar(QWidget* parent = nullptr,
                          NQUStyle::OSShowScrollBars mode = NQUStyle::scrollBarsUnknown);
    NQUScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr,
                 NQUStyle::OSShowScrollBars mode = NQUStyle::scrollBarsUnknown);

    // Publishes whether the native look is wanted; with repolish, polishes again.
    void adjustSystemScrollBarsAppearance(bool repolish);

public Q_SLOTS:
    void onSystemScrollBarsChanged();

private:
    void setUp();

    NQUStyle::OSShowScrollBars m_mode;
};
