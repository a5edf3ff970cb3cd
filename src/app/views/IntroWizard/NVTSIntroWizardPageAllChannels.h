// The wizard's page with every channel and the monitor output, without texts.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

#include <memory>
#include <string>

using NVAVUTF8String = std::string;

class NVTSChannelListWidget;
class NVTSEngineConfigurationManager;
class NVTSMonitoringManager;
class NVTSOutputSectionView;
class QGridLayout;

class NVTSIntroWizardPageAllChannels : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    NVTSIntroWizardPageAllChannels(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                   std::shared_ptr<NVTSMonitoringManager> monitoring, QWidget* parent = nullptr);
    ~NVTSIntroWizardPageAllChannels() override;
    NVTSOutputSectionView* outputSection() const { return mSection; }
    NVTSChannelListWidget* channelListWidget() const { return mList; }

signals:
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);

public slots:
    void widgetDestroyed(QObject* inObj);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGridLayout* mListLayout = nullptr;
    NVTSChannelListWidget* mList = nullptr;
    NVTSOutputSectionView* mSection = nullptr;
    // Cut in the destructor: the children go after this page's own part is gone.
    QMetaObject::Connection mListDestroyed;
    QMetaObject::Connection mSectionDestroyed;
};
