// The wizard's welcome page: image, header, message and GET STARTED.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

class NVTSOverlayActionButton;
class QLabel;

class NVTSIntroWizardPageWelcome : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    explicit NVTSIntroWizardPageWelcome(QWidget* parent = nullptr);
    NVTSOverlayActionButton* getStartedButton() const { return mButton; }

signals:
    void clickedGetStarted();

private:
    QLabel* mImage = nullptr;
    NVTSOverlayActionButton* mButton = nullptr;
};
