// Shown in the mixer's place when a connected microphone needs the next major version: asks the
// user to upgrade; "Download New Version" starts a manual update check.
// Its base is the overlay base of the main window; until that is in this branch the overlay
// runs its connection step on every show, as the base does.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSVersionOverlayForm.h"
#include "app/widgets/NVTSMainWindowContentView.h"

class QAbstractButton;

class NVTSUpgradeToTS3Overlay : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    explicit NVTSUpgradeToTS3Overlay(QWidget* parent = nullptr);
    ~NVTSUpgradeToTS3Overlay() override;

    NVTSLabel* headerLabel() const { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() const { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() const { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() const { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() const;
    QAbstractButton* visitWebsiteButton() const;
    QAbstractButton* actionButton() const;

public slots:
    void openDownloadLink();

protected:
    virtual void setupConnections();
    void showEvent(QShowEvent* event) override;

private:
    NVTSVersionOverlayForm mForm;
};
