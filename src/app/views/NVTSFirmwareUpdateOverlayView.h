// Shown while a firmware update of one of our microphones runs.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSMicrophoneOverlayForm.h"
#include "app/views/NVTSOverlayView.h"

class NVTSFirmwareUpdateOverlayView : public NVTSOverlayView {
    Q_OBJECT
public:
    explicit NVTSFirmwareUpdateOverlayView(QWidget* parent = nullptr);
    ~NVTSFirmwareUpdateOverlayView() override;

protected:
    NVTSLabel* headerLabel() override { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() override { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() override { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() override { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() override;
    QAbstractButton* visitWebsiteButton() override;

private:
    NVTSMicrophoneOverlayForm mForm;
};
