// Shown when the next major version is installed: tells the user to use it. The uninstall
// button has no action.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSVersionOverlayForm.h"

class QAbstractButton;

class NVTSTessaro3AlreadyInstalledOverlay : public NVTSFormOverlayView<NVTSVersionOverlayForm> {
    Q_OBJECT
public:
    // Styled with a parent, translucent without one; the parent is not taken over (as the
    // upgrade overlay).
    explicit NVTSTessaro3AlreadyInstalledOverlay(QWidget* parent = nullptr);
    ~NVTSTessaro3AlreadyInstalledOverlay() override;

    QAbstractButton* actionButton() const;

public slots:
    void uninstallTessaro2() {}

protected:
    void setupConnections() override;
};
