// Shown when the next major version is installed: tells the user to use it. The uninstall
// button has no action.
// Its base is the overlay base of the main window; until that is in this branch the overlay
// runs its connection step on every show, as the base does.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSVersionOverlayForm.h"
#include "app/widgets/NVTSMainWindowContentView.h"

class QAbstractButton;

class NVTSTessaro3AlreadyInstalledOverlay : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    explicit NVTSTessaro3AlreadyInstalledOverlay(QWidget* parent = nullptr);
    ~NVTSTessaro3AlreadyInstalledOverlay() override;

    NVTSLabel* headerLabel() const { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() const { return mForm.labelMessageBody; }
    QAbstractButton* actionButton() const;

public slots:
    void uninstallTessaro2() {}

protected:
    virtual void setupConnections();
    void showEvent(QShowEvent* event) override;

private:
    NVTSVersionOverlayForm mForm;
};
