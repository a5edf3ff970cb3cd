// Laid over the whole main window when the wizard gives way to the mixer: a dimmed backdrop,
// the completion image and SETUP COMPLETE, which closes it. The overlay base keeps it as large
// as its parent and on top.
// Threads: GUI thread only.
#pragma once

#include "app/views/NVTSOverlayView.h"

class NVTSOverlayActionButton;
class NVTSWizardFinishedImageView;

class NVTSIntroWizardFinishedOverlayView : public NVTSOverlayView {
    Q_OBJECT
public:
    explicit NVTSIntroWizardFinishedOverlayView(QWidget* parent);
    ~NVTSIntroWizardFinishedOverlayView() override;

    NVTSWizardFinishedImageView* imageWidget() const { return mImage; }
    NVTSOverlayActionButton* missionCompleteButton() const { return mButton; }

public slots:
    void completeButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void setupConnections() override;

private:
    NVTSWizardFinishedImageView* mImage = nullptr;
    NVTSOverlayActionButton* mButton = nullptr;
};
