// Shown while a microphone of ours is attached in firmware-update mode: explains that its
// firmware must be installed again and offers the repair update.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSMicrophoneOverlayForm.h"
#include "app/views/NVTSOverlayView.h"

class NVTSBrokenMicOverlayView : public NVTSOverlayView {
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
    NVTSLabel* headerLabel() override { return mForm.labelMessageHeader; }
    NVTSLabel* messageLabel() override { return mForm.labelMessageBody; }
    QLabel* leftMicrophoneImageView() override { return mForm.labelMicImage; }
    QLabel* rightCirroImageView() override { return mForm.labelCirroImage; }
    QAbstractButton* supportButton() override;
    QAbstractButton* visitWebsiteButton() override;

private:
    NVTSMicrophoneOverlayForm mForm;
};
