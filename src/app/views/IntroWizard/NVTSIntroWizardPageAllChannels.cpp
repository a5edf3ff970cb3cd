/*
 * Stacks the channel list above the output section and passes the list's firmware request on as
 * the page's own signal. The constructor builds the containers, then inserts, connects and fills
 * the two views. widgetDestroyed nulls the pointer of a view that goes before the page, so the
 * accessors return null from then on.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPageAllChannels.h"

#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QGridLayout>
#include <QVBoxLayout>

NVTSIntroWizardPageAllChannels::NVTSIntroWizardPageAllChannels(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                               std::shared_ptr<NVTSMonitoringManager> monitoring,
                                                               QWidget* parent)
    : NVTSIntroWizardPage(parent), mList(new NVTSChannelListWidget(manager, nullptr)),
      mSection(new NVTSOutputSectionView(manager, std::move(monitoring))) {
    resize(715, 419);
    auto* top = new QVBoxLayout(this);
    top->setObjectName("verticalLayoutTop");
    top->setSpacing(0);
    top->setContentsMargins(16, 0, 16, 16);
    auto* listContainer = new QWidget(this);
    listContainer->setObjectName("channelListContainer");
    mListLayout = new QGridLayout(listContainer);
    mListLayout->setObjectName("channelListLayout");
    mListLayout->setSpacing(0);
    // Caps the container at the layout's maximum size, so it cannot grow beyond what the list
    // allows.
    mListLayout->setSizeConstraint(QLayout::SetMaximumSize);
    mListLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(listContainer);
    auto* outputContainer = new QWidget(this);
    outputContainer->setObjectName("outputSectionContainer");
    auto* outputLayout = new QGridLayout(outputContainer);
    outputLayout->setObjectName("outputSectionLayout");
    outputLayout->setSpacing(0);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(outputContainer);
    // The list's row takes all spare height; the output section keeps to the height it asks for.
    top->setStretch(0, 1);

    // This page sets neither header nor message, so the call finds both null and changes nothing.
    setupUI();
    mListLayout->addWidget(mList, 0, 0);
    NVQTSafeConnect::SafeConnect(mList, &NVTSChannelListWidget::updateFirmwareClicked, this,
                                 &NVTSIntroWizardPageAllChannels::updateFirmwareClicked);
    mListDestroyed = NVQTSafeConnect::SafeConnect(mList, &QObject::destroyed, this,
                                                  &NVTSIntroWizardPageAllChannels::widgetDestroyed);
    outputLayout->addWidget(mSection, 0, 0);
    mSectionDestroyed = NVQTSafeConnect::SafeConnect(mSection, &QObject::destroyed, this,
                                                     &NVTSIntroWizardPageAllChannels::widgetDestroyed);
    // Filled only after the connections are in place and the list sits in its container.
    mList->populate();
    mSection->updateView();
}

NVTSIntroWizardPageAllChannels::~NVTSIntroWizardPageAllChannels() {
    // Without these cuts, deleting the child views from the base destructor would call
    // widgetDestroyed on a page whose own members are already gone.
    disconnect(mListDestroyed);
    disconnect(mSectionDestroyed);
}

void NVTSIntroWizardPageAllChannels::showEvent(QShowEvent* event) {
    // Drops the layout's cached sizes so that the list is measured afresh at each show. The layout
    // belongs to the container, so this works even after the list has been destroyed.
    mListLayout->invalidate();
    NVTSIntroWizardPage::showEvent(event);
}

void NVTSIntroWizardPageAllChannels::widgetDestroyed(QObject* inObj) {
    // An object that matches neither view leaves both pointers as they are.
    if (inObj == mList) mList = nullptr;
    else if (inObj == mSection) mSection = nullptr;
}
