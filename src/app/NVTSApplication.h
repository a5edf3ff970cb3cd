// The program's application object: reaches the controller through a weak reference and ends
// the event loop on a quit request; main then shuts the controller down.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTBaseApplication.h"

#include <memory>

class NVTSApplicationController;

class NVTSApplication : public NVQTBaseApplication {
    Q_OBJECT
public:
    NVTSApplication(int& argc, char** argv, int flags = ApplicationFlags, bool startRotatedLog = false);
    ~NVTSApplication() override;

    void SetController(std::weak_ptr<NVTSApplicationController> controller) { mController = std::move(controller); }
    std::shared_ptr<NVTSApplicationController> Controller() const { return mController.lock(); }

public Q_SLOTS:
    void onQuitApplication() override;

protected:
    bool event(QEvent* event) override;

private:
    std::weak_ptr<NVTSApplicationController> mController;
};
