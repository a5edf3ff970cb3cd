// The wizard's welcome page: image, header, message and GET STARTED.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

#include <memory>
#include <string>

class NVTSChannelListWidget;
class NVTSEngineConfigurationManager;
class NVTSMonitoringManager;
class NVTSOverlayActionButton;
class NVTSOutputSectionView;
class QLabel;
class QWidget;
class QGridLayout;

class NVTSIntroWizardPageWelcome : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    explicit NVTSIntroWizardPageWelcome(QWidget* parent = nullptr);
    NVTSLabel* headerLabel() const override { return mHeader; }
    NVTSLabel* messageLabel() const override { return mMessage; }
    NVTSOverlayActionButton* getStartedButton() const { return mButton; }

signals:
    void clickedGetStarted();

private:
    QLabel* mImage = nullptr;
    NVTSLabel* mHeader = nullptr;
    NVTSLabel* mMessage = nullptr;
    NVTSOverlayActionButton* mButton = nullptr;
};
