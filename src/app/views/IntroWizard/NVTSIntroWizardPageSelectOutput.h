// The wizard's page for choosing the monitor output, with a live output section.
// Threads: GUI thread only.
#pragma once

#include "app/views/IntroWizard/NVTSIntroWizardPage.h"

#include <memory>

class NVTSEngineConfigurationManager;
class NVTSMonitoringManager;
class NVTSOutputSectionView;

class NVTSIntroWizardPageSelectOutput : public NVTSIntroWizardPage {
    Q_OBJECT
public:
    NVTSIntroWizardPageSelectOutput(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                    std::shared_ptr<NVTSMonitoringManager> monitoring, QWidget* parent = nullptr);
    ~NVTSIntroWizardPageSelectOutput() override;
    NVTSOutputSectionView* outputSection() const { return mSection; }

public slots:
    void outputSectionDestroyed(QObject* inObj);

private:
    NVTSOutputSectionView* mSection = nullptr;
    // Cut in the destructor: the children go after this page's own part is gone.
    QMetaObject::Connection mSectionDestroyed;
};
