// Base of the program's main window: title-bar properties for the style engine's window
// helper, the platform's global menu actions, a hidden menu bar ("MainWindowMenuBar") and its
// geometry saved under "main" on close and restored at the first show only.
//
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include <QMainWindow>

class NVQTMainWindow : public QMainWindow, public NVQTWindowGeometryHelper {
    Q_OBJECT
public:
    // The title image is an image name for the style engine (the program passes "WindowLogo").
    explicit NVQTMainWindow(const QString& titleImage, QWidget* parent = nullptr);
    ~NVQTMainWindow() override;

public Q_SLOTS:
    // Shows the window normally, raises and activates it.
    void BringWindowToFront();

protected:
    // A subclass that overrides closeEvent calls this one first.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
