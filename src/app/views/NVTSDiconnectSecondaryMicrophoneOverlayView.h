// Asks the user to disconnect a second microphone of ours where only one is supported.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSMicrophoneOverlayForm.h"
#include "app/views/NVTSOverlayView.h"

class NVTSDiconnectSecondaryMicrophoneOverlayView : public NVTSOverlayView {
    Q_OBJECT
public:
    explicit NVTSDiconnectSecondaryMicrophoneOverlayView(QWidget* parent = nullptr);
    ~NVTSDiconnectSecondaryMicrophoneOverlayView() override;

protected:
    NVTSLabel* headerLabel() override { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() override { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() override { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() override { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() override;
    QAbstractButton* visitWebsiteButton() override;
    std::string leftMicrophonePNGName() override { return "DisconnectMicrophone"; }

private:
    NVTSMicrophoneOverlayForm mForm;
};
