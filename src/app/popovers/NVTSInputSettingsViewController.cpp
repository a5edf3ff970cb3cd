/*
 * Runs the settings popover of one input group: its name, the devices or applications in it, the
 * MicrophoneFX routing and its removal. Widgets are built once in the constructor, and
 * showInPopover() later hosts the same content widget in a new popover. User edits go from widget
 * signals to the configuration manager, or to its grouping helper for device rows. Changes come
 * back through an observer delegate, which refreshes the name, the checkbox and the device list
 * when they concern this group's channel. Setup order matters: the form first, then the device
 * list, then the connections, and the observer last.
 */
#include "app/popovers/NVTSInputSettingsViewController.h"
#include "app/popovers/NVTSPopoverContent.h"

#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLineEdit.h"
#include "app/widgets/NVTSPopoverView.h"
#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/widgets/CheckBox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

// Passes configuration callbacks on to the controller. The manager is given this object as a
// shared_ptr, so it may live longer than the controller; each callback therefore tests the back
// pointer first.
class NVTSInputSettingsAudioDeviceDelegate : public NVTSConfigurationObserverInterface {
public:
    explicit NVTSInputSettingsAudioDeviceDelegate(NVTSInputSettingsViewController* controller) : mController(controller) {}
    void didAddInputWithIdentifier(size_t index, const std::string& identifier) override
    {
        if (mController)
            mController->didAddInputWithIdentifier(index, identifier);
    }
    void didRemoveInputWithIdentifier(size_t index, const std::string& identifier) override
    {
        if (mController)
            mController->didRemoveInputWithIdentifier(index, identifier);
    }
    // Not owned. The controller's destructor sets it to null, which turns later callbacks into
    // no-ops.
    NVTSInputSettingsViewController* mController;
};

const std::string NVTSInputSettingsViewController::kPopoverReopenerID = "NVTSInputSettingsViewController";

NVTSInputSettingsViewController::NVTSInputSettingsViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                                 std::shared_ptr<NVTSInputConfigurationGroup> group,
                                                                 QWidget* parent)
    : QObject(parent), mManager(std::move(manager)), mGroup(std::move(group))
{
    // Created before the group check because the destructor dereferences mObserver without testing
    // it, even when construction stops early.
    mObserver = std::make_shared<NVTSInputSettingsAudioDeviceDelegate>(this);
    if (!mGroup) {
        dbgCheckAssertion(false, "NVTSInputSettingsViewController", __FILE__, __LINE__);
        return;
    }
    // Has no parent, so the controller owns it and deletes it in the destructor.
    mContentWidget = new QWidget();
    mContentWidget->setProperty("nqss-override", QStringLiteral("NVTSInputSettingsView"));
    setupForm();
    setupUI();
    setupConnections();
    // Registered last, so that no callback can reach the controller before its widgets and device
    // list exist.
    if (mManager)
        mManager->addConfigurationObserver(mObserver);
}

NVTSInputSettingsViewController::~NVTSInputSettingsViewController()
{
    // Cut the link before anything is destroyed, so a callback arriving from here on can't touch
    // widgets that are being deleted.
    mObserver->mController = nullptr;
    // The device list is a QObject child of the content widget. Deleting it first takes it out of
    // its parent, so the widget's destructor doesn't delete it a second time.
    delete mDeviceList;
    mDeviceList = nullptr;
    delete mContentWidget;
    if (mPopover)
        delete mPopover.data();
}

void NVTSInputSettingsViewController::setupForm()
{
    QWidget* form = mContentWidget;
    form->setObjectName(QStringLiteral("InputSettingsView"));
    form->setWindowTitle(QStringLiteral("Form"));
    form->resize(280, 168);
    form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Equal minimum and maximum widths pin the form at 280, while the height is free to follow the
    // content. showInPopover() later replaces the minimum width.
    form->setMinimumSize(280, 0);
    form->setMaximumSize(280, 16777215);
    auto* layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nameLayout = new QHBoxLayout();
    nameLayout->setObjectName(QStringLiteral("nameLayout"));
    auto* nameLabel = new QLabel(QCoreApplication::translate("InputSettingsView", "Name:"), form);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLayout->addWidget(nameLabel);
    mNameTextField = new NVTSLineEdit(form);
    mNameTextField->setObjectName(QStringLiteral("nameTextField"));
    mNameTextField->setMinimumWidth(120);
    nameLayout->addWidget(mNameTextField);
    layout->addLayout(nameLayout);
    mDefaultNameLabel = new QLabel(QStringLiteral("[Default Name]"), form);
    mDefaultNameLabel->setObjectName(QStringLiteral("defaultNameLabel"));
    mDefaultNameLabel->setEnabled(false);
    mDefaultNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(mDefaultNameLabel);
    layout->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* line = new QFrame(form);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    layout->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* audioInputLabel = new QLabel(QCoreApplication::translate("InputSettingsView", "Audio Input:"), form);
    audioInputLabel->setObjectName(QStringLiteral("audioInputLabel"));
    layout->addWidget(audioInputLabel);
    // The checkbox, label and remove button get their parent here but enter the layout in
    // setupUI(), because they belong below the device list, which doesn't exist yet.
    mCustomCheckbox = new NQUCheckBox(form);
    mCustomCheckbox->setObjectName(QStringLiteral("customCheckbox"));
    mCustomCheckbox->hide();
    mCustomLabel = new QLabel(form);
    mCustomLabel->setObjectName(QStringLiteral("customLabel"));
    mCustomLabel->setWordWrap(true);
    mCustomLabel->setOpenExternalLinks(true);
    mCustomLabel->hide();
    mRemoveButton = new NVTSIconAndTextButton(QCoreApplication::translate("InputSettingsView", "Remove Input"), form);
    mRemoveButton->setObjectName(QStringLiteral("removeButton"));
}

void NVTSInputSettingsViewController::setupUI()
{
    // Decided once, at construction. A group with an exclusive external device lists system inputs
    // with selection mode 1; any other group lists application audio with mode 2.
    const bool external = mGroup->GetExclusiveExternalDeviceInput() != nullptr;
    NVTSDeviceListConfig config;
    config.inputGroupID = mGroup->GetIdentifier();
    config.listSystemInputs = external;
    config.listAppAudioInputs = !external;
    config.selectionMode = external ? 1 : 2;
    config.sortOnSelectionChange = true;
    config.showSelectionIcon = true;
    config.selectionIconMode = 0;
    mDeviceList = new NVTSDeviceListViewController(mManager, config, mContentWidget);
    mDeviceList->updateUI();
    // The cast is unchecked and relies on setupForm() having installed a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(mContentWidget->layout());
    layout->addWidget(mDeviceList->getView());
    layout->addWidget(mCustomCheckbox);
    layout->addWidget(mCustomLabel);
    layout->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->addWidget(mRemoveButton, 0, Qt::AlignRight);
    mRemoveButton->setTextAlignment(Qt::AlignCenter);
    mRemoveButton->showBackground(true);
}

void NVTSInputSettingsViewController::setupConnections()
{
    // textEdited fires only for typing, not for setText(), so updateNameTextField() can fill the
    // field without writing the name back. For the same reason the checkbox uses clicked, which
    // setChecked() doesn't emit.
    NVQTSafeConnect::SafeConnect(mNameTextField, &QLineEdit::textEdited, this,
                                 &NVTSInputSettingsViewController::setUserProvidedName);
    NVQTSafeConnect::SafeConnect(mRemoveButton, &QAbstractButton::clicked, this,
                                 &NVTSInputSettingsViewController::removeButtonClicked);
    NVQTSafeConnect::SafeConnect(mCustomCheckbox, &QAbstractButton::clicked, this,
                                 &NVTSInputSettingsViewController::customCheckboxChecked);
    NVQTSafeConnect::SafeConnect(mDeviceList, &NVTSDeviceListViewController::deviceSelectionChanged, this,
                                 &NVTSInputSettingsViewController::deviceRowClicked, Qt::DirectConnection);
}

void NVTSInputSettingsViewController::showInPopover(QWidget* anchor)
{
    // One popover at a time: while mPopover is set, a second call leaves the open one as it is.
    if (mPopover || !mContentWidget) {
        dbgCheckAssertion(false, "showInPopover", __FILE__, __LINE__);
        return;
    }
    mPopover = new NVTSPopoverView();
    mPopover->setContentsWidget(mContentWidget);
    mPopover->setAnchorPlacements({NQUPopup::Below});
    // Refreshes the rows first, because the width below is measured from their text.
    updateUI();
    const int minimumHeight = mContentWidget->minimumHeight();
    // The minimum height of 500 holds only while present() runs. The earlier value is then
    // restored, and the second updateUI() lets adjustSize() fit the content and the popover to
    // their real height.
    mContentWidget->setMinimumHeight(500);
    // With a widest row text of 200, the minimum width becomes 290.
    mContentWidget->setMinimumWidth(mDeviceList->getMaxTextWidth() + 90);
    mPopover->present(anchor);
    mContentWidget->setMinimumHeight(minimumHeight);
    updateUI();
    NVTSKeepContentWhenPopoverCloses(this, mPopover, mContentWidget, &mPopover, [this] { Q_EMIT popoverClosed(); });
}

// Runs on every user edit of the name field and from refreshAfterMemberChange(). The signal is
// emitted even when there is no manager or group to store the name.
void NVTSInputSettingsViewController::setUserProvidedName(const QString& name)
{
    if (mManager && mGroup)
        mManager->SetInputNodeUserProvidedName(mGroup->GetIdentifier(), name.toStdString());
    Q_EMIT displayNameChanged(name);
}

QString NVTSInputSettingsViewController::displayName() const
{
    return mGroup ? QString::fromStdString(mGroup->GetDisplayName()) : QString();
}

void NVTSInputSettingsViewController::updateUI()
{
    updateNameTextField();
    updateCustomSection();
    mDeviceList->updateUI();
}

void NVTSInputSettingsViewController::updateNameTextField()
{
    if (!mGroup)
        return;
    mNameTextField->setText(displayName());
    // setText() leaves the cursor at the end; moving it to 0 shows the start of a name too long
    // for the field.
    mNameTextField->setCursorPosition(0);
    const QString defaultName = QString::fromStdString(mGroup->GetNameByRemovingDuplicateTessaroString());
    mNameTextField->setPlaceholderText(defaultName);
    mDefaultNameLabel->setText(defaultName);
    mDefaultNameLabel->hide();
}

bool NVTSInputSettingsViewController::isAvailableForMicrophoneFX() const
{
    return NVTSEngineConfigurationTools::IsAvailableForMicrophoneFX(mGroup, mManager);
}

void NVTSInputSettingsViewController::updateCustomSection()
{
    if (!mManager || !mGroup) {
        dbgCheckAssertion(false, "updateCustomSection", __FILE__, __LINE__);
        return;
    }
    // Hide both first, so a group that is no longer available for MicrophoneFX loses its checkbox
    // on the next refresh.
    mCustomCheckbox->hide();
    mCustomLabel->hide();
    if (isAvailableForMicrophoneFX()) {
        mCustomCheckbox->show();
        mCustomCheckbox->setText(QCoreApplication::translate("", "Route to MicrophoneFX"));
        mCustomCheckbox->setToolTip(QCoreApplication::translate("", "Send SFX stream submix to MicrophoneFX"));
        // The box shows the opposite of the stored mute flag: muted false gives a ticked box.
        // customCheckboxChecked() inverts it again when storing, so ticking writes muted false.
        mCustomCheckbox->setChecked(
            !mManager->GetInputNodeMutedForMixer(mGroup->GetIdentifier(), NVTSSharedNames::kMixIDMicrophoneFX));
    }
    // Content before popover, so the popover is fitted to the content's new size.
    mContentWidget->adjustSize();
    if (mPopover)
        mPopover->adjustSize();
}

void NVTSInputSettingsViewController::customCheckboxChecked(bool checked)
{
    if (!mManager || !mGroup) {
        dbgCheckAssertion(false, "customCheckboxChecked", __FILE__, __LINE__);
        return;
    }
    if (isAvailableForMicrophoneFX())
        mManager->SetInputNodeMutedForMixer(mGroup->GetIdentifier(), NVTSSharedNames::kMixIDMicrophoneFX, !checked);
}

// Only the identifier and the new state matter; row index and name are ignored. mGroup needs no
// test, since the signal is connected only after the constructor has found a group.
void NVTSInputSettingsViewController::deviceRowClicked(int, const QString& identifier, const QString&, bool selected)
{
    if (identifier.isEmpty()) {
        dbgCheckAssertion(false, "deviceRowClicked", __FILE__, __LINE__);
        return;
    }
    if (!mManager)
        return;
    // The grouping delegate is held weakly and may be of another type. If it has expired or isn't
    // an NVTSDeviceGroupingHelper, the click changes nothing in the configuration.
    if (auto delegate = mManager->getDeviceGroupingDelegate().lock())
        if (auto* helper = dynamic_cast<NVTSDeviceGroupingHelper*>(delegate.get()))
            helper->SetIsInputDeviceSelectedInGroup(mGroup->GetIdentifier(), identifier.toStdString(), selected,
                                                    mManager);
}

void NVTSInputSettingsViewController::removeButtonClicked()
{
    // The action holds the values it needs, never the controller: the popover and its
    // controller may be gone by the next turn.
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mManager;
    const std::string identifier = mGroup ? mGroup->GetIdentifier() : std::string();
    // No context object is passed: with the controller as context, Qt would drop the call once the
    // controller is destroyed. The weak_ptr keeps the pending call from extending the manager's
    // life.
    QTimer::singleShot(0, Qt::PreciseTimer, [manager, identifier] {
        if (auto locked = manager.lock(); locked && !identifier.empty())
            locked->removeInputWithID(identifier);
    });
}

bool NVTSInputSettingsViewController::IsOurChannelIndex(size_t index) const
{
    if (!mManager || !mGroup || !mManager->GetActiveConfiguration())
        return false;
    // The position is looked up on each call, since adding or removing channels can shift it. If
    // this group is now at index 2, a callback for index 1 is ignored.
    return mManager->GetActiveConfiguration()->GetIndexOfInputWithID(mGroup->GetIdentifier()) == index;
}

bool NVTSInputSettingsViewController::IsOurChannelIndexAndChildConfig(size_t index, const std::string& identifier) const
{
    // The index test must come first: it returns false for a null mGroup, which the right-hand
    // side dereferences.
    return IsOurChannelIndex(index) && mGroup->GetContainsInputWithID(identifier);
}

void NVTSInputSettingsViewController::refreshAfterMemberChange()
{
    // Stores the current display name and announces it through displayNameChanged before the field
    // is filled again from the group.
    setUserProvidedName(displayName());
    updateNameTextField();
    updateCustomSection();
    mDeviceList->updateUI();
}

void NVTSInputSettingsViewController::didAddInputWithIdentifier(size_t index, const std::string& identifier)
{
    if (IsOurChannelIndexAndChildConfig(index, identifier))
        refreshAfterMemberChange();
}

void NVTSInputSettingsViewController::didRemoveInputWithIdentifier(size_t index, const std::string&)
{
    // The identifier isn't checked against the group as it is for additions, because a member
    // already taken out would no longer be found there.
    if (IsOurChannelIndex(index))
        refreshAfterMemberChange();
}

void NVTSInputSettingsViewController::setFocus(Qt::FocusReason reason)
{
    // mDeviceList stays null when the constructor stopped for lack of a group.
    if (mDeviceList)
        mDeviceList->setFocus(reason);
}

// Null while no popover exists; the caller doesn't take ownership.
NVTSPopoverView* NVTSInputSettingsViewController::popover() const
{
    return mPopover.data();
}
