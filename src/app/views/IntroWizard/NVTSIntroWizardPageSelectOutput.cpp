/*
 * Puts a live output section under a header and message, and keeps a raw pointer to it that turns
 * null if the section dies first. The constructor starts the section with all but device selection
 * disabled; the wizard view enables the rest once a monitor output is chosen.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPageSelectOutput.h"

#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QVBoxLayout>

namespace {
QString SelectOutputTr(const char* text) { return QCoreApplication::translate("NVTSIntroWizardPageSelectOutput", text); }
}  // namespace

// Both shared pointers are moved into the section before the body runs, so the body must not use
// them.
NVTSIntroWizardPageSelectOutput::NVTSIntroWizardPageSelectOutput(
    std::shared_ptr<NVTSEngineConfigurationManager> manager, std::shared_ptr<NVTSMonitoringManager> monitoring,
    QWidget* parent)
    : NVTSIntroWizardPage(parent), mSection(new NVTSOutputSectionView(std::move(manager), std::move(monitoring))) {
    auto* column = new QVBoxLayout(this);
    column->setObjectName("verticalLayout");
    column->setSpacing(20);
    column->setContentsMargins(0, 0, 0, 16);
    mHeader = makeText(SelectOutputTr("SELECT YOUR\nMONITOR OUTPUT"), "labelHeader", Qt::AlignHCenter | Qt::AlignBottom);
    column->addWidget(mHeader, 1, Qt::AlignHCenter | Qt::AlignBottom);
    mMessage = makeText(SelectOutputTr("To get started, please select an output device for your monitor mix. You can change "
                           "this setting at any time."),
                        "labelDescription", Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(mMessage, 1, Qt::AlignHCenter | Qt::AlignTop);
    auto* container = new QWidget(this);
    container->setObjectName("outputSectionContainer");
    auto* grid = new QGridLayout(container);
    grid->setObjectName("outputSectionLayout");
    grid->setSpacing(0);
    grid->setContentsMargins(16, 0, 16, 0);
    column->addWidget(container);

    setupUI();
    // The section was created without a parent; adding it to the grid makes the container its
    // owner.
    grid->addWidget(mSection, 0, 0);
    mSectionDestroyed = NVQTSafeConnect::SafeConnect(mSection, &QObject::destroyed, this,
                                                     &NVTSIntroWizardPageSelectOutput::outputSectionDestroyed);
    mSection->setLocalButtonTitle(QCoreApplication::translate("", "Select output device"));
    mSection->setLocalVolume(1.0);
    mSection->setLocalUIEnabledExceptDeviceSelection(false);
}

NVTSIntroWizardPageSelectOutput::~NVTSIntroWizardPageSelectOutput() { disconnect(mSectionDestroyed); }

// Only addresses are compared, since by the time destroyed is emitted the derived part of the
// object is gone. Clearing mSection lets callers of outputSection() that test for null skip it.
void NVTSIntroWizardPageSelectOutput::outputSectionDestroyed(QObject* inObj) {
    if (inObj == mSection) mSection = nullptr;
}
