/*
 * Builds and runs the output picker of one mix. The constructor makes a parentless content widget,
 * puts a device list configured by the mix ID into it, and shows the help text and application
 * buttons for the stream mix alone. showInPopover lends that content to a new popover, and the
 * shared close handling takes it back, so the same widgets serve one showing after another. A
 * chosen device is relayed as a signal; a click on an application button opens its help link and
 * closes the popover.
 */
#include "app/popovers/NVTSOutputDeviceSelectionViewController.h"
#include "app/popovers/NVTSPopoverContent.h"

#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSPopoverView.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "virtual-audio/NVTSVirtualDeviceNames.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// What sets one application button apart: its object name, the image it loads and the key given to
// the link redirector on a click.
struct StreamingApp {
    const char* objectName;
    const char* imageName;
    const char* helpKey;
};
// The index is shared with mButtons, and the order is that of the buttons from left to right. The
// size 4 is repeated in mButtons and in the loops, and the stretch index 5 in setupForm depends on
// it too, so a new entry means changing all of them.
const StreamingApp kStreamingApps[4] = {
    {"buttonOBS", "OBS", "tessaro_help_3rd_party_sw_guide_obs"},
    {"buttonStreamlabsOBS", "StreamlabsOBS", "tessaro_help_3rd_party_sw_guide_slobs"},
    {"buttonXSplitBroadcaster", "XSplitBroadcaster", "tessaro_help_3rd_party_sw_guide_xsplit_bc"},
    {"buttonTwitchStudio", "TwitchStudio", "tessaro_help_3rd_party_sw_guide_twitch_studio"},
};

}  // namespace

NVTSOutputDeviceSelectionViewController::NVTSOutputDeviceSelectionViewController(
    std::shared_ptr<NVTSEngineConfigurationManager> manager, const std::string& mixID, bool secondaryOutput,
    QWidget* parent)
    : QObject(parent), mSecondaryOutput(secondaryOutput), mManager(std::move(manager)), mMixID(mixID)
{
    // No parent: between showings the content belongs to this object, which deletes it in the
    // destructor.
    mContentWidget = new QWidget();
    // The order matters: setupForm creates the layout that setupUI adds the device list to, and
    // updateUI needs both the title label and the list.
    setupForm();
    setupUI();
    const bool stream = mMixID == NVTSSharedNames::kMixIDStream;
    if (!stream)
        mTextLabel->hide();
    for (int i = 0; i < 4; ++i)
        setupImageButton(mButtons[i], QString::fromLatin1(kStreamingApps[i].imageName), !stream);
    updateUI();
    // Connected after the first fill, so nothing emitted during it is relayed. Queued, so the list
    // has finished its own handling before the receiver acts on the choice, for instance by
    // closing the popover.
    NVQTSafeConnect::SafeConnect(mDeviceList, &NVTSDeviceListViewController::deviceSelectionChanged, this,
                                 &NVTSOutputDeviceSelectionViewController::deviceSelectionChanged,
                                 Qt::QueuedConnection);
}

NVTSOutputDeviceSelectionViewController::~NVTSOutputDeviceSelectionViewController()
{
    // The list goes before the content widget it was given as parent. The content in turn goes
    // before the popover: while shown it sits inside the popover, and deleting it first detaches
    // it, so the popover cannot delete it a second time.
    delete mDeviceList;
    mDeviceList = nullptr;
    delete mContentWidget;
    if (mPopover)
        delete mPopover.data();
}

// Creates the static widgets and layouts: title, help text and a centred button row. The space for
// the device list is mOutputListLayout, which holds only the title until setupUI appends the list
// below it.
void NVTSOutputDeviceSelectionViewController::setupForm()
{
    QWidget* form = mContentWidget;
    form->setObjectName(QStringLiteral("StreamMixHelpView"));
    form->resize(310, 118);
    form->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    form->setMaximumSize(320, 16777215);
    form->setFocusPolicy(Qt::StrongFocus);
    form->setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(16);
    outer->setContentsMargins(0, 0, 0, 0);
    mOutputListLayout = new QVBoxLayout();
    mOutputListLayout->setObjectName(QStringLiteral("verticalLayoutOutputList"));
    mOutputListLayout->setSpacing(0);
    mTitleLabel = new QLabel(form);
    mTitleLabel->setObjectName(QStringLiteral("titleLabel"));
    // Replaced before the first showing, as the constructor's updateUI calls updateTitleLabel.
    mTitleLabel->setText(QCoreApplication::translate("StreamMixHelpView", "STREAM MIX:"));
    mOutputListLayout->addWidget(mTitleLabel);
    outer->addLayout(mOutputListLayout);
    mTextLabel = new QLabel(form);
    mTextLabel->setObjectName(QStringLiteral("textLabel"));
    mTextLabel->setAlignment(Qt::AlignCenter);
    mTextLabel->setWordWrap(true);
    // The name other programs list the stream mix's virtual device under.
    mTextLabel->setText(QCoreApplication::translate(
                            "StreamMixHelpView", "Select \"%1\" as the audio source in your favorite streaming software.")
                            .arg(QString::fromStdString(NVTSVirtualDeviceNames::kStreamName)));
    outer->addWidget(mTextLabel);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(16);
    // Expanding spacers on both sides keep the buttons in the middle. The four buttons take 4 * 26
    // + 3 * 16 = 152 pixels; the rest is shared by the spacers.
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int i = 0; i < 4; ++i) {
        auto* button = new NVTSImageButton(form);
        button->setObjectName(QString::fromLatin1(kStreamingApps[i].objectName));
        button->setFixedSize(26, 26);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setIconSize(QSize(26, 26));
        button->setCursor(Qt::PointingHandCursor);
        button->setText(QString());
        buttons->addWidget(button);
        mButtons[i] = button;
    }
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Items are counted with the spacers: 0 is the left spacer, 1 to 4 are the buttons and 5 is
    // the right spacer.
    buttons->setStretch(0, 1);
    buttons->setStretch(5, 1);
    outer->addLayout(buttons);
}

// Derives the list's contents from the mix. The monitor mix gets the default and internal outputs
// but no entry for adding an output; the stream mix gets that entry and neither of the other two.
// The stream output itself depends only on mSecondaryOutput.
void NVTSOutputDeviceSelectionViewController::setupUI()
{
    const bool local = mMixID == NVTSSharedNames::kMixIDMonitor;
    NVTSDeviceListConfig config;
    config.listOutputs = true;
    config.includeDefaultOutput = local;
    config.includeInternalOutputs = local;
    config.includeStreamOutput = mSecondaryOutput;
    config.appendAddAdditionalOutput = mMixID == NVTSSharedNames::kMixIDStream;
    config.mixerID = mMixID;
    config.selectionMode = 1;
    config.selectionIconMode = 1;
    config.showSelectionIcon = true;
    // The configuration is complete before this call, as the list receives it in its constructor.
    mDeviceList = new NVTSDeviceListViewController(mManager, config, mContentWidget);
    mOutputListLayout->addWidget(mDeviceList->getView());
}

void NVTSOutputDeviceSelectionViewController::setupImageButton(NVTSImageButton* button, const QString& imageName,
                                                               bool hidden)
{
    button->setImageName(imageName);
    button->setCursor(Qt::PointingHandCursor);
    // The button is already a child of the form, so un-hiding it here does not open a window; it
    // appears with the form.
    button->setHidden(hidden);
    NVQTSafeConnect::SafeConnect(button, &NVTSImageButton::clicked, this,
                                 &NVTSOutputDeviceSelectionViewController::thirdPartyAppButtonClicked);
}

// Each mix other than the monitor mix gets the additional output title, not just the stream mix.
void NVTSOutputDeviceSelectionViewController::updateTitleLabel()
{
    mTitleLabel->setText(mMixID == NVTSSharedNames::kMixIDMonitor
                             ? QCoreApplication::translate("", "MONITOR MIX:")
                             : QCoreApplication::translate("", "ADDITIONAL STREAM OUTPUT:"));
}

void NVTSOutputDeviceSelectionViewController::updateUI()
{
    updateTitleLabel();
    mDeviceList->updateUI();
}

// The address of mPopover is handed over so that the shared code can store the new popover in it
// and clear it on close. The callback turns the close into popoverClosed.
void NVTSOutputDeviceSelectionViewController::showInPopover(QWidget* anchor)
{
    updateTitleLabel();
    NVTSPresentDeviceListPopover(this, mDeviceList, mContentWidget, anchor, &mPopover,
                                 [this] { Q_EMIT popoverClosed(); });
}

void NVTSOutputDeviceSelectionViewController::closePopover()
{
    if (mPopover)
        mPopover->close();
}

void NVTSOutputDeviceSelectionViewController::moreInfoClicked(const std::string& key)
{
    NVTSLinkRedirector::OpenRedirectorLink(QString::fromStdString(key));
    closePopover();
}

void NVTSOutputDeviceSelectionViewController::thirdPartyAppButtonClicked()
{
    // The four buttons share this slot, so the sender tells them apart. Called directly rather
    // than by a signal, sender() is null and nothing happens.
    auto* button = qobject_cast<NVTSImageButton*>(sender());
    for (int i = 0; i < 4; ++i)
        if (button && button == mButtons[i]) {
            moreInfoClicked(kStreamingApps[i].helpKey);
            return;
        }
}

// Looks the output up anew at each call, so it follows a change of the mix's output. The result is
// null without a mix ID or manager, when the mix has no output ID, or when the output no longer
// exists.
std::shared_ptr<NVTSOutputConfiguration> NVTSOutputDeviceSelectionViewController::outputConfiguration() const
{
    if (mMixID.empty() || !mManager)
        return {};
    const std::string outputID = mManager->GetOutputIDForMixerID(mMixID);
    if (outputID.empty())
        return {};
    return mManager->getOutputWithID(outputID, false).lock();
}

void NVTSOutputDeviceSelectionViewController::setFocus(Qt::FocusReason reason)
{
    mDeviceList->setFocus(reason);
}

NVTSPopoverView* NVTSOutputDeviceSelectionViewController::popover() const
{
    // Null before the first showing and after a close, since the QPointer is cleared.
    return mPopover.data();
}
