// The preferences window: the view controller's content at a fixed size, Escape closes it and
// the quit shortcut asks to quit. Its position is kept under "preference".
// Threads: GUI thread only.
#pragma once

#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include <QWidget>

#include <memory>

class NVTSEngineConfigurationManager;
class NVTSPreferenceViewController;
class QVBoxLayout;

class NVTSPreferenceWindow : public QWidget, public NVQTWindowGeometryHelper {
    Q_OBJECT
public:
    NVTSPreferenceWindow(std::shared_ptr<NVTSEngineConfigurationManager> manager, QWidget* parent);
    ~NVTSPreferenceWindow() override;

    NVTSPreferenceViewController* viewController() const { return mController; }

signals:
    void onQuit();

public slots:
    virtual void BringWindowToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    NVTSPreferenceViewController* mController = nullptr;
    QVBoxLayout* mLayout = nullptr;
};
