// The two push-button classes of the full-window overlays: the prominent blue action button and
// the bold text link with a pointing-hand cursor. Both are styled by their class sheets.
// Threads: GUI thread.
#pragma once

#include <QPushButton>

class NVTSOverlayActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit NVTSOverlayActionButton(QWidget* parent = nullptr);
};

class NVTSOverlayLinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit NVTSOverlayLinkButton(QWidget* parent = nullptr);
};
