// The wizard's page on routing application audio, with a button for the system's sound settings.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

class NVTSOverlayLinkButton;
class QLabel;

class NVTSIntroWizardPageRouteAudio : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    explicit NVTSIntroWizardPageRouteAudio(QWidget* parent = nullptr);
    NVTSOverlayLinkButton* soundSettingsButton() const { return mButton; }

signals:
    void clickedDone();
    void showSystemSoundSettingsButtonClicked();

private:
    QLabel* mImage = nullptr;
    NVTSOverlayLinkButton* mButton = nullptr;
};
