// Brings a window to the front.
//
// Threads: GUI thread.
#pragma once

class QWidget;

class NVQTSystemUtility {
public:
    // Not modal: shows the window in its normal state (leaving minimised, maximised or full
    // screen), raises and activates it. Modal: runs a QDialog modally (its result dropped);
    // any other widget is left alone. A null window does nothing.
    static void BringWindowToFront(QWidget* window, bool modal);
};
