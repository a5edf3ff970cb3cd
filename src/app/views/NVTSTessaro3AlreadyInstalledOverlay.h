// Shown when the next major version is installed: tells the user to use it. The uninstall
// button has no action.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSOverlayView.h"
#include "app/views/NVTSVersionOverlayForm.h"

class QAbstractButton;

class NVTSTessaro3AlreadyInstalledOverlay : public NVTSOverlayView {
    Q_OBJECT
public:
    // Styled with a parent, translucent without one; the parent is not taken over (as the
    // upgrade overlay).
    explicit NVTSTessaro3AlreadyInstalledOverlay(QWidget* parent = nullptr);
    ~NVTSTessaro3AlreadyInstalledOverlay() override;

    NVTSLabel* headerLabel() override { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() override { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() override { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() override { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() override;
    QAbstractButton* visitWebsiteButton() override;
    QAbstractButton* actionButton() const;

public slots:
    void uninstallTessaro2() {}

protected:
    void setupConnections() override;

private:
    NVTSVersionOverlayForm mForm;
};
