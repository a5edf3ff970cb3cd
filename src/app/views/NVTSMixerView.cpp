/*
 * Builds the mixer content of the main window and keeps it current: a toolbar, the list of inputs,
 * the outputs label and the output section, from top to bottom. Construction runs in three steps
 * that depend on each other: the form creates buttons and layouts, the set-up step fills them and
 * adds the two large widgets, and the connections come last. Afterwards the observer calls are
 * passed to the channel list or the output section, whose pointers turn null when the widget is
 * destroyed, so late calls do nothing. The store's account state is not watched here; it is read
 * when updateBazaarAccountButton is called.
 */
#include "app/views/NVTSMixerView.h"

#include "app-services/NVTSBazaarHelper.h"
#include "app/views/NVTSExportToPadlumeViewController.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSImageButton.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZDownloadManagerWidget.h"
#include "store/NVBZUser.h"
#include "store/NVBZWebsiteLinks.h"
#include "style/widgets/ImageButtonEx.h"
#include "style/widgets/Menu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The translation context for the free function trForm, which has no class of its own to take it
// from. A lookup needs both this context and the exact source text, so changing either loses the
// translation.
const char* const kMixerViewContext = "NVTSMixerView";
// The destructor must remove the observer under the same name it was added with, hence one
// constant for both.
const char* const kWarningNotification = "showWarningInMixerView";

QString trForm(const char* text) { return QCoreApplication::translate(kMixerViewContext, text); }

QString imagePath(const char* name)
{
    return QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(name, ":/images", "svg"));
}

// The store user, taken at the time of use.
std::shared_ptr<NVBZUser> storeUser()
{
    // The callers use the result at once, so the store and its user must exist before the view is
    // asked about the account.
    return NVTSBazaarHelper::getInstance()->getBasicBazaar()->user();
}

void fix(QWidget* widget, int width, int height)
{
    // Equal minimum and maximum sizes also resize the widget immediately, so its size() is right
    // before any layout has run; setupBazaarAccountButton relies on that.
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget->setMinimumSize(width, height);
    widget->setMaximumSize(width, height);
}

}  // namespace

// The configuration manager is kept because the channel list, the output section and the export
// controller are built from it. The monitoring manager is only handed on to the output section.
NVTSMixerView::NVTSMixerView(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                             std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                             std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver, QWidget* parent)
    : NVTSMainWindowContentView(parent),
      mConfigurationManager(std::move(configurationManager)),
      mUSBDeviceObserver(std::move(usbDeviceObserver))
{
    setupForm();
    setupUI(std::move(monitoringManager));
    setupConnections();
}

NVTSMixerView::~NVTSMixerView()
{
    // The callback captures this, so it has to be unregistered before the view goes, or a later
    // warning would reach a dead object.
    if (mWarningObserver != NVTSNotificationCenter::observer_itr_t{})
        NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(kWarningNotification, mWarningObserver);
    // The channel list is a child widget and dies in the QWidget base destructor, after the
    // members of this class are gone. Its destroyed signal would then still call widgetDestroyed,
    // so both connections are cut first.
    disconnect(mChannelListDestroyed);
    disconnect(mOutputSectionDestroyed);
    delete mExportController;
    delete mOutputSection;
}

void NVTSMixerView::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NVTSMixerView"));
    resize(703, 109);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setWindowTitle(QStringLiteral("Form"));
    // A plain QWidget subclass does not paint a style-sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);

    mMainContentLayout = new QVBoxLayout(this);
    mMainContentLayout->setObjectName(QStringLiteral("mainContentLayout"));
    mMainContentLayout->setContentsMargins(16, 0, 16, 16);

    mToolbarLayout = new QHBoxLayout();
    mToolbarLayout->setObjectName(QStringLiteral("toolbarLayout"));
    mToolbarLayout->setSpacing(6);
    mToolbarLayout->setContentsMargins(8, 12, 8, mToolbarLayout->contentsMargins().bottom());
    mInputLabel = new QLabel(trForm("INPUTS"), this);
    mInputLabel->setObjectName(QStringLiteral("inputLabel"));
    mInputLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    mToolbarLayout->addWidget(mInputLabel);
    mToolbarLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mDownloadManagerWidget = new NVBZDownloadManagerWidget(this);
    mDownloadManagerWidget->setObjectName(QStringLiteral("downloadManagerWidget"));
    fix(mDownloadManagerWidget, 24, 24);
    mToolbarLayout->addWidget(mDownloadManagerWidget);
    mOpenBazaarButton = new NQUImageButtonEx(this);
    mOpenBazaarButton->setObjectName(QStringLiteral("openBazaarButton"));
    fix(mOpenBazaarButton, 24, 24);
    mOpenBazaarButton->setToolTip(trForm("Open Norvane Bazaar"));
    mOpenBazaarButton->setText(QString());
    mOpenBazaarButton->setFocusPolicy(Qt::NoFocus);
    mToolbarLayout->addWidget(mOpenBazaarButton);
    mCreatePadlumeProfileButton = new NVTSImageButton(this);
    mCreatePadlumeProfileButton->setObjectName(QStringLiteral("createPadlumeProfileButton"));
    fix(mCreatePadlumeProfileButton, 24, 24);
    mCreatePadlumeProfileButton->setFocusPolicy(Qt::NoFocus);
    mToolbarLayout->addWidget(mCreatePadlumeProfileButton);
    mPreferencesButton = new NVTSImageButton(this);
    mPreferencesButton->setObjectName(QStringLiteral("preferencesButton"));
    fix(mPreferencesButton, 24, 24);
    mPreferencesButton->setToolTip(trForm("Open preferences"));
    mToolbarLayout->addWidget(mPreferencesButton);
    // The page order is a contract with updateBazaarAccountButton, which selects by number: page 0
    // is the signed-out button, page 1 the avatar. The pages are created without a parent, and
    // addWidget hands them to the stack.
    mBazaarAccountStackedWidget = new QStackedWidget(this);
    mBazaarAccountStackedWidget->setObjectName(QStringLiteral("bazaarAccountStackedWidget"));
    fix(mBazaarAccountStackedWidget, 24, 24);
    auto* page1 = new QWidget();
    page1->setObjectName(QStringLiteral("page1"));
    fix(page1, 24, 24);
    auto* page1Layout = new QVBoxLayout(page1);
    page1Layout->setObjectName(QStringLiteral("verticalLayout_3"));
    page1Layout->setSpacing(0);
    page1Layout->setContentsMargins(0, 0, 0, 0);
    mBazaarLoggedOutButton = new NVTSImageButton(page1);
    mBazaarLoggedOutButton->setObjectName(QStringLiteral("bazaarLoggedOutButton"));
    fix(mBazaarLoggedOutButton, 30, 24);
    mBazaarLoggedOutButton->setToolTip(trForm("Show Bazaar Login"));
    page1Layout->addWidget(mBazaarLoggedOutButton, 0, Qt::AlignCenter);
    mBazaarAccountStackedWidget->addWidget(page1);
    auto* page2 = new QWidget();
    page2->setObjectName(QStringLiteral("page2"));
    fix(page2, 24, 24);
    auto* page2Layout = new QVBoxLayout(page2);
    page2Layout->setObjectName(QStringLiteral("verticalLayout_2"));
    page2Layout->setSpacing(0);
    page2Layout->setContentsMargins(0, 0, 0, 0);
    mBazaarAvatarButton = new QPushButton(page2);
    mBazaarAvatarButton->setObjectName(QStringLiteral("bazaarAvatarButton"));
    fix(mBazaarAvatarButton, 24, 24);
    mBazaarAvatarButton->setToolTip(trForm("Show Bazaar Details"));
    page2Layout->addWidget(mBazaarAvatarButton);
    mBazaarAccountStackedWidget->addWidget(page2);
    // The signed-out page shows until the first updateBazaarAccountButton call, which the
    // constructor does not make.
    mBazaarAccountStackedWidget->setCurrentIndex(0);
    mToolbarLayout->addWidget(mBazaarAccountStackedWidget);
    // Index 0 is the inputs label. It takes all the spare width and so holds the buttons at the
    // right edge; the spacer has stretch 0 and stays at its 40 pixels.
    mToolbarLayout->setStretch(0, 1);
    mMainContentLayout->addLayout(mToolbarLayout);

    // Kept as a member because its place in the main layout is the anchor for both the channel
    // list and the output section.
    mOutputsLabelLayout = new QHBoxLayout();
    mOutputsLabelLayout->setObjectName(QStringLiteral("outputsLabelLayout"));
    mOutputsLabelLayout->setContentsMargins(8, 12, 8, mOutputsLabelLayout->contentsMargins().bottom());
    mOutputsLabel = new QLabel(trForm("OUTPUTS"), this);
    mOutputsLabel->setObjectName(QStringLiteral("outputsLabel"));
    mOutputsLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    mOutputsLabelLayout->addWidget(mOutputsLabel, 0, Qt::AlignLeft | Qt::AlignBottom);
    mMainContentLayout->addLayout(mOutputsLabelLayout);
}

void NVTSMixerView::setupUI(std::shared_ptr<NVTSMonitoringManager> monitoringManager)
{
    setupButtons();
    setupChannelList();
    setupOutputSection(std::move(monitoringManager));
    setupFloatingWarningNotification();
}

void NVTSMixerView::setupButtons()
{
    mPreferencesButton->setImageName(QStringLiteral("preferences"));
    mOpenBazaarButton->setFocusPolicy(Qt::NoFocus);
    mOpenBazaarButton->setImage(imagePath("bazaar_button"), NQUStyle::normal);
    mOpenBazaarButton->setImage(imagePath("bazaar_button_mousedown"), NQUStyle::pressed);
    setupBazaarAccountButton();
    mDownloadManagerWidget->setDownloadManager(NVTSBazaarHelper::getInstance()->getDownloadManager());
    // The address arrives through a future, and with a synchronous launch the continuation runs
    // wherever the future is completed, or at once if it already is. It captures nothing, so it
    // does not matter if the view has gone by then.
    connect(mDownloadManagerWidget, &NVBZDownloadManagerWidget::requestInfo, this, [](const QString& productId) {
        NVTSBazaarHelper::getInstance()->getBasicBazaar()->website()->productUrl(productId).then(
            QtFuture::Launch::Sync, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    });
    // The image with the dot shows until the export button has been clicked once. Without a
    // preferences object the click cannot be looked up, and the dot shows as well.
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences && preferences->GetBool(NVTSSharedNames::kPrefAddToPadlumeButtonWasClicked, false))
        mCreatePadlumeProfileButton->setImageName(QStringLiteral("exportPadlumeButton"));
    else
        mCreatePadlumeProfileButton->setImage(imagePath("exportPadlumeButtonBlueDot"), NQUStyle::normal);
    mCreatePadlumeProfileButton->setFocusPolicy(Qt::NoFocus);
    mCreatePadlumeProfileButton->setToolTip(tr("Export profile to Padlume"));
}

// The signed-out menu is complete after this call, while the signed-in menu stays empty until
// updateBazaarAccountButton fills it for the current user. The actions ask for the store user when
// triggered instead of capturing one, so they do not act on a user that has since been replaced.
void NVTSMixerView::setupBazaarAccountButton()
{
    mSignedOutMenu = new NQUMenu(this);
    QAction* account = mSignedOutMenu->addAction(tr("Account"));
    account->setEnabled(false);
    mSignedOutMenu->addSeparator();
    QAction* signIn = mSignedOutMenu->addAction(tr("Sign in"));
    connect(signIn, &QAction::triggered, this, [] { storeUser()->login(std::string()); });
    QAction* create = mSignedOutMenu->addAction(tr("Create account"));
    connect(create, &QAction::triggered, this, [] { storeUser()->createAccount(); });
    mSignedInMenu = new NQUMenu(this);
    mBazaarLoggedOutButton->setImageName(QStringLiteral("bazaarAccount"));
    mBazaarLoggedOutButton->setImageNameChecked(QStringLiteral("bazaarAccount"));
    mBazaarLoggedOutButton->setMenu(mSignedOutMenu);
    mBazaarAvatarButton->setIconSize(mBazaarAvatarButton->size());
    // Takes away the button frame and the arrow that setMenu would otherwise add, so that just the
    // avatar is seen.
    mBazaarAvatarButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: transparent; border: 0px }QPushButton::menu-indicator { width:0px; "
        "image:None; }"));
    mBazaarAvatarButton->setMenu(mSignedInMenu);
}

// Must be called after every sign-in, sign-out or change of name or avatar. When signed out, the
// old entries stay in the signed-in menu, but its button is on the hidden page, and the next
// signed-in call rebuilds them.
void NVTSMixerView::updateBazaarAccountButton()
{
    const std::shared_ptr<NVBZUser> user = storeUser();
    if (!user->isLoggedIn()) {
        mBazaarAccountStackedWidget->setCurrentIndex(0);
        return;
    }
    // The avatar is requested in device pixels so that it stays sharp: the 24-pixel button at a
    // ratio of 1.5 asks for 36 by 36.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qRound(mBazaarAvatarButton->width() * ratio), qRound(mBazaarAvatarButton->height() * ratio));
    mBazaarAvatarButton->setIcon(QIcon(user->avatar(pixels)));
    // Clearing deletes the actions the menu owns, along with their connections; otherwise each
    // update would append another set of entries.
    mSignedInMenu->clear();
    // An action's text reads "&" as a shortcut mark; the user's name is shown as written.
    QAction* name = mSignedInMenu->addAction(user->displayName().replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Disabled because the name serves as a heading and has no action.
    name->setEnabled(false);
    mSignedInMenu->addSeparator();
    QAction* manage = mSignedInMenu->addAction(tr("Manage account"));
    connect(manage, &QAction::triggered, this, [] {
        NVTSBazaarHelper::getInstance()
            ->getBasicBazaar()
            ->website()
            ->commonUrl(NVBZWebsiteLinks::AccountPersonal)
            .then(QtFuture::Launch::Sync, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    });
    QAction* signOut = mSignedInMenu->addAction(tr("Sign out"));
    connect(signOut, &QAction::triggered, this, [] { storeUser()->logout(); });
    mBazaarAccountStackedWidget->setCurrentIndex(1);
}

void NVTSMixerView::setupChannelList()
{
    mChannelList = new NVTSChannelListWidget(mConfigurationManager);
    mChannelList->setObjectName(QStringLiteral("ListWidget"));
    mChannelList->setSpacing(14);
    mChannelList->setDragEnabled(true);
    // On the first call the connection is empty and disconnecting it does nothing; on a repeated
    // call it stops an earlier list from reporting here.
    disconnect(mChannelListDestroyed);
    mChannelListDestroyed = NVQTSafeConnect::SafeConnect(mChannelList, &QObject::destroyed, this,
                                                         &NVTSMixerView::widgetDestroyed);
    NVQTSafeConnect::SafeConnect(mChannelList, &NVTSChannelListWidget::updateFirmwareClicked, this,
                                 &NVTSMixerView::updateFirmwareClicked);
    // The list goes directly above the outputs label. After setupForm the toolbar is at 0 and the
    // label at 1, so the list takes 1 and the label moves to 2. Inserting also makes the view the
    // list's parent.
    const int at = mMainContentLayout->indexOf(mOutputsLabelLayout);
    if (at >= 0)
        mMainContentLayout->insertWidget(at, mChannelList);
    else
        mMainContentLayout->addWidget(mChannelList);
    // The rows are filled last, when the list has its place in the view and its signals are
    // connected.
    mChannelList->populate();
}

void NVTSMixerView::setupOutputSection(std::shared_ptr<NVTSMonitoringManager> monitoringManager)
{
    mOutputSection = new NVTSOutputSectionView(mConfigurationManager, std::move(monitoringManager));
    mOutputSection->setObjectName(QStringLiteral("OutputSectionWidget"));
    disconnect(mOutputSectionDestroyed);
    mOutputSectionDestroyed = NVQTSafeConnect::SafeConnect(mOutputSection, &QObject::destroyed, this,
                                                           &NVTSMixerView::widgetDestroyed);
    // The label's position is looked up again because the channel list has moved it: it is now 2,
    // so the section goes in at 3.
    const int at = mMainContentLayout->indexOf(mOutputsLabelLayout);
    if (at >= 0)
        mMainContentLayout->insertWidget(at + 1, mOutputSection);
    else
        mMainContentLayout->addWidget(mOutputSection);
}

void NVTSMixerView::setupFloatingWarningNotification()
{
    mWarningObserver = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        kWarningNotification, [this](const NVTSNotificationUserInfo& userInfo) {
            // A notification whose "message" is absent or not a std::string is ignored. The
            // callback creates widgets, so the notification has to be delivered on the GUI thread.
            if (const auto* message = NVTSNotificationUserInfoValue<std::string>(userInfo, "message"))
                showFloatingWarning(QString::fromStdString(*message));
        });
}

void NVTSMixerView::showFloatingWarning(const QString& message)
{
    // One warning shows at a time. The old label is deleted at once rather than later, so the two
    // never stand in the layout together, and the pointer is set anew right after.
    if (mWarningLabel) {
        mMainContentLayout->removeWidget(mWarningLabel);
        delete mWarningLabel;
    }
    mWarningLabel = new QLabel(message, this);
    mWarningLabel->setStyleSheet(QStringLiteral("QLabel { background-color : orange; color : white; }"));
    // Index 0 is above the toolbar, and the other entries move down by one. Positions in this
    // layout are therefore looked up, not assumed.
    mMainContentLayout->insertWidget(0, mWarningLabel);
}

void NVTSMixerView::setupConnections()
{
    using S = NVQTSafeConnect;
    // The first two clicks are merely passed on for the owner to handle; the export click is dealt
    // with in this view.
    S::SafeConnect(mPreferencesButton, &QPushButton::clicked, this, &NVTSMixerView::showPreferencesButtonClicked);
    S::SafeConnect(mOpenBazaarButton, &QPushButton::clicked, this, &NVTSMixerView::showBazaarButtonClicked);
    S::SafeConnect(mCreatePadlumeProfileButton, &QPushButton::clicked, this,
                   &NVTSMixerView::showExportPadlumeProfilePopover);
}

void NVTSMixerView::showExportPadlumeProfilePopover()
{
    // Storing the click keeps the dot away for views built later, while the image change below
    // removes it from this one, even without a preferences object.
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetBool(NVTSSharedNames::kPrefAddToPadlumeButtonWasClicked, true);
    mCreatePadlumeProfileButton->setImageName(QStringLiteral("exportPadlumeButton"));
    mCreatePadlumeProfileButton->update();
    // A controller that is still open is reused. The connection is made along with the controller,
    // so repeated clicks do not add a second handler.
    if (!mExportController) {
        mExportController = new NVTSExportToPadlumeViewController(mConfigurationManager, mUSBDeviceObserver, this);
        NVQTSafeConnect::SafeConnect(mExportController, &NVTSExportToPadlumeViewController::popoverClosed, this,
                                     [this] {
                                         // The signal comes from the controller itself, so
                                         // deleting it here directly would destroy it during its
                                         // own call. The pointer is cleared at once: the next
                                         // click builds a new controller and the destructor does
                                         // not delete this one again.
                                         if (mExportController)
                                             mExportController->deleteLater();
                                         mExportController = nullptr;
                                     });
    }
    mExportController->showInPopover(mCreatePadlumeProfileButton);
}

// When destroyed is emitted, the derived parts of the widget are already gone, so the argument may
// be compared as an address but not cast or called. Setting the pointer to null turns the observer
// calls for that widget into no-ops.
void NVTSMixerView::widgetDestroyed(QObject* inObj)
{
    if (inObj == mChannelList)
        mChannelList = nullptr;
    if (inObj == mOutputSection)
        mOutputSection = nullptr;
}

void NVTSMixerView::updateInputCellAfterFilterConfigChange(const std::string& inputID)
{
    if (mChannelList)
        mChannelList->updateInputCellAfterFilterConfigChange(inputID);
}

// ---- observer calls: each to the widget that shows it, while that widget exists ----

void NVTSMixerView::MixerConfigChanged()
{
    // A change of the whole configuration refreshes both halves, in contrast to the calls below,
    // which concern a single input, output or mixer.
    if (mChannelList)
        mChannelList->populate();
    if (mOutputSection)
        mOutputSection->updateView();
}

void NVTSMixerView::didAddInputWithIdentifier(unsigned long index, const std::string& inputID)
{
    // The input is looked up first: if the configuration has no group for this ID, no row is
    // inserted. The index comes second in the list's call but first in the observer's.
    if (mChannelList && mConfigurationManager && mConfigurationManager->GetInputGroupWithID(inputID).lock())
        mChannelList->insertInputWithIdentifier(inputID, index);
}

void NVTSMixerView::didRemoveInputWithIdentifier(unsigned long index, const std::string& inputID)
{
    // No lookup here, unlike for an added input, so the row can go even when the configuration has
    // already dropped the group.
    if (mChannelList)
        mChannelList->removeInputWithIdentifier(inputID, index);
}

void NVTSMixerView::didEnableInputWithIdentifier(const std::string& inputID)
{
    // Enabling and disabling lead to the same update, which gets just the ID; the list has to find
    // out the new state itself.
    if (mChannelList)
        mChannelList->updateAfterInputAvailabilityChange(inputID);
}

void NVTSMixerView::didDisableInputWithIdentifier(const std::string& inputID)
{
    if (mChannelList)
        mChannelList->updateAfterInputAvailabilityChange(inputID);
}

void NVTSMixerView::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume)
{
    if (mChannelList)
        mChannelList->didChangeVolumeForInput(inputID, mixerID, volume);
}

void NVTSMixerView::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted)
{
    if (mChannelList)
        mChannelList->didChangeMuteForInput(inputID, mixerID, muted);
}

void NVTSMixerView::hardwareDidChange(const std::string& inputID, const std::string& key)
{
    if (mChannelList)
        mChannelList->hardwareDidChangeForInput(inputID, key);
}

void NVTSMixerView::didEnableOutputWithIdentifier(const std::string& outputID)
{
    // As with inputs, both directions share one update that is told the ID but not whether the
    // output came or went.
    if (mOutputSection)
        mOutputSection->updateAfterOutputAvailabilityChange(outputID);
}

void NVTSMixerView::didDisableOutputWithIdentifier(const std::string& outputID)
{
    if (mOutputSection)
        mOutputSection->updateAfterOutputAvailabilityChange(outputID);
}

void NVTSMixerView::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID)
{
    if (mOutputSection)
        mOutputSection->didChangeMixerToOutputWithID(mixerID, outputID);
}

void NVTSMixerView::didAddOutputWithIdentifier(unsigned long index, const std::string& outputID)
{
    // Passed on without the lookup that an added input gets, so the section must cope with an ID
    // by itself.
    if (mOutputSection)
        mOutputSection->didAddOutputWithIdentifier(index, outputID);
}

void NVTSMixerView::didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                   double volume)
{
    if (mOutputSection)
        mOutputSection->didChangeVolumeForOutputWithID(mixerID, outputID, volume);
}

void NVTSMixerView::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    // Identified by the mixer alone: the mute applies to the mixer's output node, not to a
    // particular output ID.
    if (mOutputSection)
        mOutputSection->didSetOutputNodeMutedForMixer(mixerID, muted);
}

void NVTSMixerView::didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID)
{
    if (mOutputSection)
        mOutputSection->didSetMonitorIdentifierForMixer(mixerID, monitorID);
}
