// Shown while a firmware update of one of our microphones runs.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSMicrophoneOverlayForm.h"

class NVTSFirmwareUpdateOverlayView : public NVTSFormOverlayView<NVTSMicrophoneOverlayForm> {
    Q_OBJECT
public:
    explicit NVTSFirmwareUpdateOverlayView(QWidget* parent = nullptr);
    ~NVTSFirmwareUpdateOverlayView() override;
};
