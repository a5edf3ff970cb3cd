// Base of a tabbed preferences window: titled "Preferences", without minimise, zoom or
// full-screen buttons, closed by Escape, its geometry saved under "preference" on close and
// restored at every show.
//
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include <QWidget>

class NQUTabWidget;

class NVQTPreferenceWindow : public QWidget, public NVQTWindowGeometryHelper {
    Q_OBJECT
public:
    explicit NVQTPreferenceWindow(QWidget* parent = nullptr);
    ~NVQTPreferenceWindow() override;

    // Appends the page as a tab; the new tab's index.
    int AddTab(QWidget* page, const QString& title);

public Q_SLOTS:
    // Shows the window normally, raises and activates it.
    virtual void BringWindowToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    NQUTabWidget* mTabWidget = nullptr;
};
