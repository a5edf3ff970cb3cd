// Laid over the whole main window when the wizard gives way to the mixer: a dimmed backdrop,
// the completion image and SETUP COMPLETE, which closes it. It follows its parent's size.
// Threads: GUI thread only.
#pragma once

#include "app/widgets/NVTSMainWindowContentView.h"

class NVTSIconAndTextButton;
class NVTSWizardFinishedImageView;

class NVTSIntroWizardFinishedOverlayView : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    explicit NVTSIntroWizardFinishedOverlayView(QWidget* parent);
    ~NVTSIntroWizardFinishedOverlayView() override;

    NVTSWizardFinishedImageView* imageWidget() const { return mImage; }
    NVTSIconAndTextButton* missionCompleteButton() const { return mButton; }

public slots:
    void completeButtonClicked();

protected:
    virtual void setupConnections();
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NVTSWizardFinishedImageView* mImage = nullptr;
    NVTSIconAndTextButton* mButton = nullptr;
};
