// The wizard's page on routing application audio, with a button for the system's sound settings.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

#include <memory>
#include <string>

class NVTSChannelListWidget;
class NVTSEngineConfigurationManager;
class NVTSMonitoringManager;
class NVTSOverlayLinkButton;
class NVTSOutputSectionView;
class QLabel;
class QWidget;
class QGridLayout;

class NVTSIntroWizardPageRouteAudio : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    explicit NVTSIntroWizardPageRouteAudio(QWidget* parent = nullptr);
    NVTSLabel* headerLabel() const override { return mHeader; }
    NVTSLabel* messageLabel() const override { return mMessage; }
    NVTSOverlayLinkButton* soundSettingsButton() const { return mButton; }

signals:
    void clickedDone();
    void showSystemSoundSettingsButtonClicked();

private:
    QLabel* mImage = nullptr;
    NVTSLabel* mHeader = nullptr;
    NVTSLabel* mMessage = nullptr;
    NVTSOverlayLinkButton* mButton = nullptr;
};
