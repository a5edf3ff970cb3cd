// Asks the user to disconnect a second microphone of ours where only one is supported.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSMicrophoneOverlayForm.h"

class NVTSDiconnectSecondaryMicrophoneOverlayView : public NVTSFormOverlayView<NVTSMicrophoneOverlayForm> {
    Q_OBJECT
public:
    explicit NVTSDiconnectSecondaryMicrophoneOverlayView(QWidget* parent = nullptr);
    ~NVTSDiconnectSecondaryMicrophoneOverlayView() override;

protected:
    std::string leftMicrophonePNGName() override { return "DisconnectMicrophone"; }
};
