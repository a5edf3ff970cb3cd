// Shown in the mixer's place when a connected microphone needs the next major version: asks the
// user to upgrade; "Download New Version" starts a manual update check.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSVersionOverlayForm.h"

class QAbstractButton;

class NVTSUpgradeToTS3Overlay : public NVTSFormOverlayView<NVTSVersionOverlayForm> {
    Q_OBJECT
public:
    // Styled with a parent, translucent without one; the parent itself is not taken over: the
    // overlay gets one when the main window adds it to its content layout.
    explicit NVTSUpgradeToTS3Overlay(QWidget* parent = nullptr);
    ~NVTSUpgradeToTS3Overlay() override;

    QAbstractButton* actionButton() const;

public slots:
    void openDownloadLink();

protected:
    void setupConnections() override;
};
