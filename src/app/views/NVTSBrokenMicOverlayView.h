// Shown while a microphone of ours is attached in firmware-update mode: explains that its
// firmware must be installed again and offers the repair update.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSMicrophoneOverlayForm.h"

class NVTSBrokenMicOverlayView : public NVTSFormOverlayView<NVTSMicrophoneOverlayForm> {
    Q_OBJECT
public:
    explicit NVTSBrokenMicOverlayView(QWidget* parent = nullptr);
    ~NVTSBrokenMicOverlayView() override;

    // The help link as HTML: the address's visible text linking to the firmware-mode help page.
    QString helpURLHTML() const;

Q_SIGNALS:
    void repairActionTriggered();

protected:
    void setupUI() override;
    void setupConnections() override;
};
