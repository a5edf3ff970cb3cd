// The wizard's page for adding a first channel: a live channel list beside the texts, and the
// output section below.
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

class NVTSIntroWizardPageAddFirstChannel : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    NVTSIntroWizardPageAddFirstChannel(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                       std::shared_ptr<NVTSMonitoringManager> monitoring, QWidget* parent = nullptr);
    ~NVTSIntroWizardPageAddFirstChannel() override;
    NVTSOutputSectionView* outputSection() const { return mSection; }
    NVTSChannelListWidget* channelListWidget() const { return mList; }
    QWidget* channelListContainer() const { return mListContainer; }

signals:
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);

public slots:
    void widgetDestroyed(QObject* inObj);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* mListContainer = nullptr;
    NVTSChannelListWidget* mList = nullptr;
    NVTSOutputSectionView* mSection = nullptr;
    // Cut in the destructor: the children go after this page's own part is gone.
    QMetaObject::Connection mListDestroyed;
    QMetaObject::Connection mSectionDestroyed;
};
