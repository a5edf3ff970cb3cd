/*
 * Builds a page with the channel list and texts side by side above the output section, and passes
 * the list's firmware request on as its own signal. The constructor lays out empty containers
 * first, then places the two live views in them, connects them and fills them. Both views can be
 * destroyed before the page, so widgetDestroyed clears the matching pointer and showEvent checks
 * the list before measuring it.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPageAddFirstChannel.h"

#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Names the translation context explicitly, as a free function has no class context of its own.
// The text is looked up once, when the page is built.
QString AddFirstChannelTr(const char* text) { return QCoreApplication::translate("NVTSIntroWizardPageAddFirstChannel", text); }
}  // namespace

NVTSIntroWizardPageAddFirstChannel::NVTSIntroWizardPageAddFirstChannel(
    std::shared_ptr<NVTSEngineConfigurationManager> manager, std::shared_ptr<NVTSMonitoringManager> monitoring,
    QWidget* parent)
    : NVTSIntroWizardPage(parent), mList(new NVTSChannelListWidget(manager, nullptr)),
      mSection(new NVTSOutputSectionView(manager, std::move(monitoring))) {
    resize(427, 100);
    auto* top = new QVBoxLayout(this);
    top->setObjectName("verticalLayoutTop");
    top->setSpacing(0);
    top->setContentsMargins(16, 0, 16, 16);
    auto* channels = new QHBoxLayout();
    channels->setObjectName("horizontalLayoutChannels");
    channels->setSpacing(66);
    channels->setContentsMargins(0, 0, 0, 0);
    mListContainer = new QWidget(this);
    mListContainer->setObjectName("channelListContainer");
    auto* listLayout = new QGridLayout(mListContainer);
    listLayout->setObjectName("channelListLayout");
    listLayout->setSpacing(0);
    listLayout->setSizeConstraint(QLayout::SetMinimumSize);
    listLayout->setContentsMargins(0, 0, 0, 0);
    channels->addWidget(mListContainer);
    auto* texts = new QVBoxLayout();
    texts->setObjectName("verticalLayoutTexts");
    texts->setSpacing(20);
    mHeader = makeText(AddFirstChannelTr("ADD YOUR CHANNELS"), "labelHeader", Qt::AlignLeft | Qt::AlignBottom);
    texts->addWidget(mHeader, 0, Qt::AlignLeft | Qt::AlignBottom);
    mMessage = makeText(AddFirstChannelTr("Tessaro allows you to control multiple audio input channels. Please select the audio "
                           "input channels you wish to add to Tessaro. You can add or remove channels at any time."),
                        "labelDescription", Qt::AlignLeft | Qt::AlignTop);
    mMessage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    mMessage->setFixedWidth(350);
    texts->addWidget(mMessage, 0, Qt::AlignLeft | Qt::AlignTop);
    channels->addLayout(texts);
    // Index 1 is the text column: it takes the spare width, while the list container keeps the
    // width set in showEvent.
    channels->setStretch(1, 1);
    top->addLayout(channels);
    auto* container = new QWidget(this);
    container->setObjectName("outputSectionContainer");
    auto* outputLayout = new QGridLayout(container);
    outputLayout->setObjectName("outputSectionLayout");
    outputLayout->setSpacing(0);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(container);
    // Row 0, the list and texts, takes the spare height, which keeps the output section at the
    // bottom.
    top->setStretch(0, 1);
    mSection->setObjectName("outputSectionView");

    // Must follow the creation of both labels, since setupUI skips null ones.
    setupUI();
    // The list was created without a parent; adding it to the layout makes the container its
    // parent and so its owner. The same holds for the output section below.
    listLayout->addWidget(mList, 0, 0);
    NVQTSafeConnect::SafeConnect(mList, &NVTSChannelListWidget::updateFirmwareClicked, this,
                                 &NVTSIntroWizardPageAddFirstChannel::updateFirmwareClicked);
    mListDestroyed = NVQTSafeConnect::SafeConnect(mList, &QObject::destroyed, this,
                                                  &NVTSIntroWizardPageAddFirstChannel::widgetDestroyed);
    outputLayout->addWidget(mSection, 0, 0);
    mSectionDestroyed = NVQTSafeConnect::SafeConnect(mSection, &QObject::destroyed, this,
                                                     &NVTSIntroWizardPageAddFirstChannel::widgetDestroyed);
    mList->populate();
    mSection->updateView();
}

NVTSIntroWizardPageAddFirstChannel::~NVTSIntroWizardPageAddFirstChannel() {
    // If a view has already been destroyed, its connection is gone and disconnect just returns
    // false.
    disconnect(mListDestroyed);
    disconnect(mSectionDestroyed);
}

void NVTSIntroWizardPageAddFirstChannel::showEvent(QShowEvent* event) {
    if (mList) {
        // Adds one spacing per widget, the last included, then the side margins and 12 extra
        // pixels. Two widgets of 100 with spacing 4 and side margins of 2 give 208 + 4 + 12 = 224.
        // With no widgets, only the margins and the 12 remain.
        double width = 0;
        for (QWidget* widget : mList->widgetList()) width += widget->width() + mList->spacing();
        const QMargins margins = mList->contentsMargins();
        width += margins.left() + margins.right() + 12;
        mListContainer->setFixedWidth(int(width));
    }
    NVTSIntroWizardPage::showEvent(event);
}

void NVTSIntroWizardPageAddFirstChannel::widgetDestroyed(QObject* inObj) {
    // QObject emits destroyed from its own destructor, when the derived part no longer exists, so
    // inObj is only compared by address and never cast or called.
    if (inObj == mList) mList = nullptr;
    else if (inObj == mSection) mSection = nullptr;
}
