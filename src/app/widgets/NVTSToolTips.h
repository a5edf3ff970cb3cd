// Tooltips that follow a state.
// Threads: GUI thread.
#pragma once

class QPushButton;

class NVTSToolTips {
public:
    static void setMuteToolTipOnButton(QPushButton* button, bool muted);
};
