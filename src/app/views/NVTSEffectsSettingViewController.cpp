/*
 * Runs the popover that shows and edits the effect chain of one channel. The controller builds the
 * form once, refills it from the input group whenever it is shown, and sends the user's changes to
 * the configuration manager; a small observer object brings changes made elsewhere back to the
 * rows and switches. Rows are rebuilt from the chain rather than patched, so the group stays the
 * one source of their order. Work that opens a dialog or an editor window uses static functions
 * and copied values, because the popover, and this controller with it, can be deleted while a
 * nested event loop runs.
 */
#include "app/views/NVTSEffectsSettingViewController.h"

#include "app/NVTSApplication.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSPopoverReopener.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/views/NVTSDenoiseView.h"
#include "app/views/NVTSDidodaZerazozaView.h"
#include "app/views/NVTSEffectListView.h"
#include "app/views/NVTSEffectRowView.h"
#include "app/views/NVTSEmptyEffectListWidget.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSPluginTreeNode.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSSwitch.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/widgets/Menu.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

NPL_DBG_MODULE("NVTSEffectsSettingViewController");

namespace N = NVTSSharedNames;

// Holds plain pointers into the form. The widgets belong to the form through Qt's parent links, so
// deleting this struct frees none of them, and the pointers are valid only as long as the form is.
struct Ui_EffectsSettingView {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayoutTop = nullptr;
    QLabel* audioEffectsLabel = nullptr;
    QLabel* localOutputImageLabel = nullptr;
    NVTSSwitch* enableAllForLocalSwitch = nullptr;
    QLabel* streamOutputImageLabel = nullptr;
    NVTSSwitch* enableAllForStreamSwitch = nullptr;
    NVTSDenoiseView* denoiseView = nullptr;
    QSpacerItem* denoiseSpacer = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    NVTSEmptyEffectListWidget* emptyListWidget = nullptr;
    NVTSEffectListView* listView = nullptr;
    NVTSDidodaZerazozaView* didodaZerazozaWidget = nullptr;
    QHBoxLayout* horizontalLayoutBottom = nullptr;
    NVTSIconAndTextButton* addEffectButton = nullptr;

    // Expects an empty form without a layout and is called once, from the controller's
    // constructor. Rows of the form appear in the order they are added to verticalLayout.
    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("EffectsSettingView"));
        form->resize(336, 302);
        form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // With the maximum below, the width stays between 304 and 336 while the height is free to
        // grow with the list.
        form->setMinimumSize(304, 270);
        form->setMaximumSize(336, 16777215);
        form->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(4);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayoutTop = new QHBoxLayout;
        horizontalLayoutTop->setObjectName(QStringLiteral("horizontalLayoutTop"));
        audioEffectsLabel = new QLabel(form);
        audioEffectsLabel->setObjectName(QStringLiteral("audioEffectsLabel"));
        QFont font;
        font.setPointSize(9);
        font.setWeight(QFont::Bold);
        audioEffectsLabel->setFont(font);
        horizontalLayoutTop->addWidget(audioEffectsLabel, 1);
        localOutputImageLabel = new QLabel(form);
        localOutputImageLabel->setObjectName(QStringLiteral("localOutputImageLabel"));
        horizontalLayoutTop->addWidget(localOutputImageLabel);
        enableAllForLocalSwitch = new NVTSSwitch(form);
        enableAllForLocalSwitch->setObjectName(QStringLiteral("enableAllForLocalSwitch"));
        horizontalLayoutTop->addWidget(enableAllForLocalSwitch);
        horizontalLayoutTop->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        streamOutputImageLabel = new QLabel(form);
        streamOutputImageLabel->setObjectName(QStringLiteral("streamOutputImageLabel"));
        horizontalLayoutTop->addWidget(streamOutputImageLabel);
        enableAllForStreamSwitch = new NVTSSwitch(form);
        enableAllForStreamSwitch->setObjectName(QStringLiteral("enableAllForStreamSwitch"));
        horizontalLayoutTop->addWidget(enableAllForStreamSwitch);
        verticalLayout->addLayout(horizontalLayoutTop);
        denoiseView = new NVTSDenoiseView(form);
        denoiseView->setObjectName(QStringLiteral("denoiseView"));
        verticalLayout->addWidget(denoiseView);
        // Kept by pointer because the constructor takes it out again for a channel that is not a
        // microphone group. Once added, it belongs to the layout.
        denoiseSpacer = new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed);
        verticalLayout->addItem(denoiseSpacer);
        // The order of the two addWidget calls fixes the indexes updateUI relies on: 0 is the page
        // for an empty chain, 1 the page with the list.
        stackedWidget = new QStackedWidget(form);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        auto* grid = new QGridLayout(page);
        grid->setObjectName(QStringLiteral("gridLayout"));
        grid->setSpacing(0);
        grid->setContentsMargins(0, 0, 0, 4);
        emptyListWidget = new NVTSEmptyEffectListWidget(page);
        emptyListWidget->setObjectName(QStringLiteral("emptyListWidget"));
        grid->addWidget(emptyListWidget, 0, 0);
        stackedWidget->addWidget(page);
        auto* page2 = new QWidget;
        page2->setObjectName(QStringLiteral("page_2"));
        auto* grid3 = new QGridLayout(page2);
        grid3->setObjectName(QStringLiteral("gridLayout_3"));
        grid3->setSpacing(0);
        grid3->setContentsMargins(0, 0, 0, 4);
        listView = new NVTSEffectListView(page2);
        listView->setObjectName(QStringLiteral("listView"));
        listView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        listView->setFrameShape(QFrame::NoFrame);
        grid3->addWidget(listView, 0, 0);
        stackedWidget->addWidget(page2);
        verticalLayout->addWidget(stackedWidget);
        didodaZerazozaWidget = new NVTSDidodaZerazozaView(form);
        didodaZerazozaWidget->setObjectName(QStringLiteral("didodaZerazozaWidget"));
        didodaZerazozaWidget->setMinimumSize(336, 48);
        verticalLayout->addWidget(didodaZerazozaWidget);
        verticalLayout->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayoutBottom = new QHBoxLayout;
        horizontalLayoutBottom->setObjectName(QStringLiteral("horizontalLayoutBottom"));
        horizontalLayoutBottom->setSpacing(8);
        horizontalLayoutBottom->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        addEffectButton = new NVTSIconAndTextButton(form);
        addEffectButton->setObjectName(QStringLiteral("addEffectButton"));
        horizontalLayoutBottom->addWidget(addEffectButton);
        verticalLayout->addLayout(horizontalLayoutBottom);
        // Translated here in normal case; setupUI turns the label's text into capitals afterwards,
        // so it must run after this.
        audioEffectsLabel->setText(QCoreApplication::translate("EffectsSettingView", "Audio Effects"));
        addEffectButton->setText(QCoreApplication::translate("EffectsSettingView", "Add Effect"));
        // A start value only: updateUI picks the page again each time the form is shown.
        stackedWidget->setCurrentIndex(1);
    }
};

// Passes two of the manager's notifications on to the controller. It is a separate object because
// the manager is handed a shared_ptr, while the controller is an ordinary QObject that its owner
// deletes.
class NVTSEffectsSettingViewConfigObserver : public NVTSConfigurationObserverInterface {
public:
    explicit NVTSEffectsSettingViewConfigObserver(NVTSEffectsSettingViewController* controller)
        : mController(controller) {}
    ~NVTSEffectsSettingViewConfigObserver() {}
    void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on) override
    {
        mController->didChangeFilterState(inputID, filterID, on);
    }
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool bypassed) override
    {
        mController->didChangeFilterBypassStateForInputAndMixer(inputID, mixerID, bypassed);
    }

private:
    // Not owned and not checked. The controller outlives its use because its destructor takes this
    // observer off the manager before anything else is torn down.
    NVTSEffectsSettingViewController* mController;
};

// One key shared by delete, import and export, which all run their dialogs through
// NVTSPopoverReopener.
const std::string NVTSEffectsSettingViewController::kPopoverReopenerID = "NVTSEffectsSettingViewController";

// Optional replacements for the main window and the two file dialogs. An unset function means the
// real one is used; the single instance is made on first use.
NVTSEffectsMainWindowSeam& NVTSEffectsMainWindowSeam::Get()
{
    static NVTSEffectsMainWindowSeam seam;
    return seam;
}

// Builds the form and connects it, but does not fill the list: that waits for the form's Show
// event, which eventFilter answers with updateUI. The manager and the group may both be null, and
// the methods check for that.
NVTSEffectsSettingViewController::NVTSEffectsSettingViewController(
    std::shared_ptr<NVTSEngineConfigurationManager> manager, std::shared_ptr<NVTSInputConfigurationGroup> group,
    QWidget* parent)
    : QObject(parent), ui(new Ui_EffectsSettingView), configManager(std::move(manager)), inputGroup(std::move(group))
{
    contentWidget = new QWidget;
    ui->setupUi(contentWidget);
    // The filter is what triggers the refresh on showing; without it the list would stay empty
    // until some other change rebuilt it.
    contentWidget->installEventFilter(this);
    setupUI();
    setupConnections();
    // Both special views start hidden and come back only for a microphone group whose chain begins
    // with the sample recorder.
    ui->didodaZerazozaWidget->hide();
    ui->denoiseView->hide();
    if (inputGroup && inputGroup->GetIsTessaroMicrophoneGroup()) {
        auto member = inputGroup->GetExclusiveCirroMicInput();
        auto first = member ? member->GetFilterConfigurationAtIndex(0) : nullptr;
        if (first && first->mPluginDisplayName == N::kSampleRecorderName) {
            ui->didodaZerazozaWidget->initialise(configManager, channelID());
            ui->didodaZerazozaWidget->show();
            setupDenoiseView();
        }
    } else {
        // A layout does not notice that one of its items was deleted, so the spacer has to be
        // removed from it before the delete. The pointer is cleared so that nothing uses it later.
        ui->verticalLayout->removeItem(ui->denoiseSpacer);
        delete ui->denoiseSpacer;
        ui->denoiseSpacer = nullptr;
    }
    if (configManager) {
        // Registered after the form is built, since a notification reaches straight into its
        // widgets.
        configObserver = std::make_shared<NVTSEffectsSettingViewConfigObserver>(this);
        configManager->addConfigurationObserver(configObserver);
    }
    // The list pastes into the channel named here, also when the paste comes from the empty page's
    // menu.
    ui->listView->channelIdentifier = channelID();
    if (configManager && configManager->mPluginManager)
        configManager->mPluginManager->RescanPlugins(false);
}

NVTSEffectsSettingViewController::~NVTSEffectsSettingViewController()
{
    // First of all, so that no notification arrives while the widgets it would touch are being
    // deleted.
    if (configManager && configObserver)
        configManager->removeConfigurationObserver(configObserver);
    configObserver.reset();
    delete ui;
    ui = nullptr;
    // Deleted before the popover. While shown, the form is the popover's child, and a deleted
    // child leaves its parent, so the popover's own destructor does not delete it a second time.
    delete contentWidget;
    contentWidget = nullptr;
    // Made without a parent in showAddEffectMenu, so nothing else would free it.
    delete addEffectMenu;
    addEffectMenu = nullptr;
    delete popover;
    popover = nullptr;
}

// The ID of the group, which the manager's calls for the chain expect. Without a group it is an
// empty string.
std::string NVTSEffectsSettingViewController::channelID() const
{
    return inputGroup ? inputGroup->GetIdentifier() : std::string();
}

// The denoise parameters are kept for a single input rather than for the group, so they are
// addressed by the first member. The result is empty if there is no group, no member or a null
// first entry, and callers must test for that.
std::string NVTSEffectsSettingViewController::firstMemberID() const
{
    if (!inputGroup)
        return {};
    const auto members = inputGroup->GetInputs();
    return members.empty() || !members.front() ? std::string() : members.front()->GetIdentifier();
}

void NVTSEffectsSettingViewController::setupUI()
{
    ui->addEffectButton->setSVGIconPath(QStringLiteral(":/images/addEffect.svg"));
    ui->addEffectButton->setIconAlignment(NVTSIconAndTextButton::IconAlignment(0));
    ui->addEffectButton->setTextAlignment(Qt::AlignCenter);
    ui->addEffectButton->showBackground(true);
    ui->audioEffectsLabel->setText(ui->audioEffectsLabel->text().toUpper());
    ui->localOutputImageLabel->setFixedSize(22, 22);
    ui->streamOutputImageLabel->setFixedSize(22, 22);
    NVTSWidget::setPixmapOnLabel(ui->localOutputImageLabel, QStringLiteral("muteLocal_unchecked"), QSize(22, 22),
                                 Qt::white);
    NVTSWidget::setPixmapOnLabel(ui->streamOutputImageLabel, QStringLiteral("muteStream_unchecked"), QSize(22, 22),
                                 Qt::white);
    ui->enableAllForLocalSwitch->setToolTip(QCoreApplication::translate("", "Enable filters for monitor mix."));
    ui->enableAllForStreamSwitch->setToolTip(QCoreApplication::translate("", "Enable filters for stream mix."));
    bool first = false;
    if (configManager) {
        // The manager gives a weak reference, which may have expired. With a physical input the
        // flag is true if its ID is this group's; with none it is true only when the controller
        // has no group either.
        auto physical = configManager->GetFirstPhysicalInput().lock();
        first = physical ? (inputGroup && physical->GetIdentifier() == inputGroup->GetIdentifier()) : !inputGroup;
    }
    ui->listView->isFirstPhysicalInput = first;
    ui->listView->update();
    ui->audioEffectsLabel->setFixedHeight(26);
    QFont font = ui->audioEffectsLabel->font();
    font.setPointSize(13);
    ui->audioEffectsLabel->setFont(font);
}

void NVTSEffectsSettingViewController::setupConnections()
{
    NVQTSafeConnect::SafeConnect(ui->addEffectButton, &QAbstractButton::clicked, this,
                                 &NVTSEffectsSettingViewController::showAddEffectMenu);
    // Pairs each mix with its switch so that one handler serves both.
    const std::pair<const char*, NVTSSwitch*> switches[] = {{N::kMixIDMonitor, ui->enableAllForLocalSwitch},
                                                            {N::kMixIDStream, ui->enableAllForStreamSwitch}};
    for (const auto& [mix, control] : switches) {
        // A string of its own for the handler to capture by value: the structured bindings refer
        // to a local array that is gone when the switch is clicked.
        const std::string mixID = mix;
        // The switch says "enabled" and the manager stores "bypassed", hence the negation: turning
        // the local switch on sets the bypass of the monitor mix to false. clicked is used because
        // setChecked does not emit it, so updateGlobalSwitchesUI cannot trigger this handler.
        connect(control, &QAbstractButton::clicked, this, [this, mixID](bool on) {
            if (configManager)
                configManager->SetAllFiltersBypassedForInputWithIDAndMixer(channelID(), mixID, !on, true);
            updateUI();
            Q_EMIT effectsConfigChanged(false);
        });
    }
    NVQTSafeConnect::SafeConnect(ui->listView, &NVTSEffectListView::effectsReordered, this,
                                 &NVTSEffectsSettingViewController::effectsReordered);
    NVQTSafeConnect::SafeConnect(ui->listView, &NVTSEffectListView::effectsConfigChanged, this,
                                 &NVTSEffectsSettingViewController::effectsConfigChangedReceived);
    // A chain without effects shows the empty page instead of the list: its menu pastes too.
    ui->emptyListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the widget's own coordinates and is mapped to the screen for the
    // menu. The menu lives on the stack, which works because exec returns only once it has closed.
    NVQTSafeConnect::SafeConnect(ui->emptyListWidget, &QWidget::customContextMenuRequested, this,
                                 [this](const QPoint& at) {
                                     NQUMenu menu(ui->emptyListWidget);
                                     makeEmptyPageContextMenuActions(&menu);
                                     menu.exec(ui->emptyListWidget->mapToGlobal(at));
                                 });
    NVQTSafeConnect::SafeConnect(ui->denoiseView, &NVTSDenoiseView::isPluginEnabledChanged, this,
                                 [this](bool on) { denoiseEnabledChanged(on); });
    NVQTSafeConnect::SafeConnect(ui->denoiseView, &NVTSDenoiseView::enhancementValueChanged, this,
                                 [this](int value) { denoiseEnhancementChanged(value); });
}

// Makes a new popover for each showing and lends it the form. The closed handler takes the form
// back, so the same controller can be shown again.
void NVTSEffectsSettingViewController::showInPopover(QWidget* anchor)
{
    popover = new NVTSPopoverView(nullptr);
    popover->setContentsWidget(contentWidget);
    popover->setAnchorPlacements({NQUPopup::_anchor(1)});
    popover->present(anchor);
    // The handler follows this particular popover and not the member, which may name a newer one
    // by then. As a QPointer it turns null if the popover is destroyed first.
    QPointer<NVTSPopoverView> shown = popover;
    NVQTSafeConnect::SafeConnect(popover, &NVTSPopoverView::closed, this, [this, shown] {
        Q_EMIT popoverClosed();
        if (shown) {
            // The form belongs to the controller: take it back before the frame goes.
            if (contentWidget && contentWidget->parent() == shown)
                contentWidget->setParent(nullptr);
            // Deferred, because the popover is still emitting closed at this point and must not be
            // destroyed inside its own signal.
            shown->deleteLater();
        }
        // Clears the member only if it still names the popover that closed, so that a newer one is
        // not forgotten.
        if (popover == shown)
            popover = nullptr;
    });
}

void NVTSEffectsSettingViewController::closePopover()
{
    if (popover)
        popover->close();
}

// Returns false in every case, so the form still handles its events as usual; the filter only
// listens.
bool NVTSEffectsSettingViewController::eventFilter(QObject* object, QEvent* event)
{
    if (object == contentWidget && event->type() == QEvent::Show)
        updateUI();
    return false;
}

// Picks the page from the chain. No effects give page 0 with the switches hidden; the sample
// recorder alone also gives page 0, but with the switches visible; a recorder and two effects give
// page 1 with two rows.
void NVTSEffectsSettingViewController::updateUI()
{
    const uint64_t n = inputGroup ? inputGroup->GetFilterCount() : 0;
    if (n == 0 || (n == 1 && GetCurrentInputUsesDidodaZerazoza())) {
        ui->stackedWidget->setCurrentIndex(0);
    } else {
        ui->stackedWidget->setCurrentIndex(1);
        updateListView();
    }
    updateGlobalSwitchesUI();
    setGlobalSwitchesUIHidden(n == 0);
}

// Throws the rows away and builds them again from the chain. Pointers to rows taken before this
// call must not be used after it.
void NVTSEffectsSettingViewController::updateListView()
{
    const uint64_t n = inputGroup ? inputGroup->GetFilterCount() : 0;
    setGlobalSwitchesUIHidden(n == 0);
    ui->listView->clear();
    for (uint64_t i = 0; i < n; ++i) {
        auto effect = inputGroup->GetFilterConfigurationAtIndex(i);
        // The sample recorder is part of the chain but gets no row, as it is shown by its own view
        // below the list.
        if (!effect || effect->mPluginOriginalName == N::kSampleRecorderName)
            continue;
        // The chain index is passed as the list position. With the recorder at 0, the first row
        // asks for position 1 in an empty list; QListWidget appends when the position lies beyond
        // the end, so the order still follows the chain.
        if (auto* row = addEffectRowViewToListView(static_cast<int>(i)))
            row->setFilterConfig(effect);
    }
}

void NVTSEffectsSettingViewController::updateGlobalSwitchesUI()
{
    if (!configManager)
        return;
    // Shown as the inverse of the stored bypass, matching the negation in the click handler.
    ui->enableAllForLocalSwitch->setChecked(
        !configManager->GetAllFiltersBypassedForInputWithIDAndMixer(channelID(), N::kMixIDMonitor));
    ui->enableAllForStreamSwitch->setChecked(
        !configManager->GetAllFiltersBypassedForInputWithIDAndMixer(channelID(), N::kMixIDStream));
}

// Looks only at the first entry of the chain and tells effectsReordered and updateUI whether a
// hidden entry comes before the visible effects.
bool NVTSEffectsSettingViewController::GetCurrentInputUsesDidodaZerazoza() const
{
    if (!inputGroup || inputGroup->GetFilterCount() == 0)
        return false;
    auto first = inputGroup->GetFilterConfigurationAtIndex(0);
    return first && first->mPluginDisplayName == N::kSampleRecorderName;
}

NVTSEffectRowView* NVTSEffectsSettingViewController::addEffectRowViewToListView(int row)
{
    auto* item = new QListWidgetItem;
    auto* view = new NVTSEffectRowView(configManager, inputGroup, this, ui->listView);
    // The item has to be in the list before the widget is set, because setItemWidget finds its
    // place through the item's index.
    ui->listView->insertItem(row, item);
    ui->listView->setItemWidget(item, view);
    setupConnectionsForEffectRowView(view);
    return view;
}

// Needed for each new row, since rebuilding the list drops the old rows along with their
// connections. The slots call sender(), so they work only when reached through these signals.
void NVTSEffectsSettingViewController::setupConnectionsForEffectRowView(NVTSEffectRowView* rowView)
{
    NVQTSafeConnect::SafeConnect(rowView, &NVTSEffectRowView::openEffectButtonClicked, this,
                                 &NVTSEffectsSettingViewController::openEffectButtonClicked);
    NVQTSafeConnect::SafeConnect(rowView, &NVTSEffectRowView::enableEffectButtonClicked, this,
                                 &NVTSEffectsSettingViewController::enableEffectButtonClicked);
}

void NVTSEffectsSettingViewController::effectsReordered(int from, int to)
{
    if (from != to && configManager) {
        // The list leaves out a recorder at the head of the chain, so its positions lie one below
        // the chain's. A drag from row 0 to row 2 then moves chain index 1 to 3; without a
        // recorder the numbers are equal.
        const int k = GetCurrentInputUsesDidodaZerazoza() ? 1 : 0;
        configManager->MoveEffectAtIndexToIndex(channelID(), from + k, to + k);
    }
    // Also done when nothing moved or there is no manager, so that the rows show the order of the
    // chain and not merely that of the drop.
    updateListView();
}

// The list changed the chain itself, for instance by a paste: the rows are rebuilt first, so that
// listeners to the signal find the popover up to date.
void NVTSEffectsSettingViewController::effectsConfigChangedReceived()
{
    updateListView();
    Q_EMIT effectsConfigChanged(false);
}

void NVTSEffectsSettingViewController::openEffectButtonClicked()
{
    auto* row = qobject_cast<NVTSEffectRowView*>(sender());
    if (!row || !row->filterConfig)
        return;
    // Editing needs a running plug-in instance, and showFilterConfigForFilterConfigID looks for
    // one in an available member. Without such a member the user is told here rather than left
    // with a click that does nothing.
    if (!inputGroup || !inputGroup->GetHasAvailabeInputs()) {
        NVQTMessageBox::RunModalMessageBox(
            GetMainWindow(), QCoreApplication::translate("", "No active audio source."),
            QCoreApplication::translate(
                "", "To configure audio filters for this channel, at least one active audio source is required."),
            QString(), QCoreApplication::translate("", "OK"), QString(), false, QStringLiteral("information"), 0);
        return;
    }
    // Copies: the box that asks about a bypassed plug-in runs its own event loop, in which the
    // popover closes and its owner deletes it (this controller, its list and the row), and
    // enabling the plug-in again restarts the mixes. Nothing of them is used after the box.
    const std::string pluginID = row->filterConfig->mPluginID;
    const std::string displayName = row->filterConfig->mPluginDisplayName;
    const std::string filterConfigID = row->filterConfig->mFilterConfigID;
    const std::string inputID = channelID();
    const auto manager = configManager;
    if (!NVTSApplicationController::OfferToEnableBypassedEffect(pluginID, displayName, GetMainWindow(), manager))
        return;
    // The static overload, with the copies made above: it needs nothing of this object.
    showFilterConfigForFilterConfigID(manager, inputID, filterConfigID, GetMainWindowPosition());
}

void NVTSEffectsSettingViewController::enableEffectButtonClicked(bool inEnabled)
{
    auto* row = qobject_cast<NVTSEffectRowView*>(sender());
    if (!row || !row->filterConfig || !configManager)
        return;
    // The new state comes from the button, which has already toggled itself, so the row is not
    // rebuilt here.
    configManager->ChangeStateForInputFilterConfig(channelID(), row->filterConfig->mFilterConfigID, inEnabled, true);
    Q_EMIT effectsConfigChanged(false);
}

// Opens the editor window for one effect of a channel. It goes from the group to an available
// member, then to the engine's instance and to the window controller; a missing link ends the call
// without a window. Strings and manager are taken by value, so the call does not depend on the
// popover that asked for it.
void NVTSEffectsSettingViewController::showFilterConfigForFilterConfigID(
    std::shared_ptr<NVTSEngineConfigurationManager> manager, std::string inputID, std::string filterConfigID,
    const QRect& parentRect)
{
    if (!manager)
        return;
    // Used only for the log line at the end, so a null result does not stop the window from
    // opening.
    auto effect = manager->GetFilterConfigurationWithIDForInputWithID(inputID, filterConfigID);
    auto group = manager->GetInputGroupWithID(inputID).lock();
    if (!group) {
        NPL_ERR("Cannot open filter settings for \"%s\": no input group found", inputID.c_str());
        return;
    }
    const auto members = group->GetInputs();
    if (members.empty()) {
        NPL_ERR("Cannot open filter settings for \"%s\": input group has no inputs", inputID.c_str());
        return;
    }
    std::shared_ptr<NVTSInputConfiguration> present;
    // The first available member in the group's order is taken. If A is absent while B and C are
    // present, the editor works on B's instance.
    for (const auto& member : members)
        if (member && member->GetIsAvailable()) {
            present = member;
            break;
        }
    if (!present) {
        NPL_ERR("Cannot open filter settings for \"%s\": no available input in group", inputID.c_str());
        return;
    }
    const std::string memberID = present->GetIdentifier();
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance;
    // With another kind of engine, or none, the cast gives null and the instance stays empty,
    // which ends in the error below.
    if (auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(manager->GetAudioEngine())) {
        instance = engine->GetAudioPluginInstanceToEdit(memberID, filterConfigID);
    }
    if (!instance) {
        NPL_ERR("Cannot open filter settings for \"%s\": no plugin instance for input \"%s\" (filter \"%s\")",
                inputID.c_str(), memberID.c_str(), filterConfigID.c_str());
        return;
    }
    // Takes the member's ID, not the group's, because the instance being edited belongs to that
    // one input.
    auto controller = NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(instance, manager, memberID,
                                                                                           filterConfigID, parentRect);
    if (!controller)
        return;
    manager->addConfigurationObserver(controller);
    controller->ShowPluginWindow();
    if (effect)
        NPL_INF("Opened filter settings window for \"%s\"", effect->mPluginOriginalName.c_str());
}

void NVTSEffectsSettingViewController::showFilterConfigForFilterConfigID(const std::string& filterConfigID)
{
    showFilterConfigForFilterConfigID(configManager, channelID(), filterConfigID, GetMainWindowPosition());
}

QWidget* NVTSEffectsSettingViewController::GetMainWindow()
{
    // A function set in the seam decides alone, even if it returns null. Otherwise the window
    // comes from the application's controller, and null is returned when either is missing, so
    // callers have to accept a null parent.
    if (const auto& named = NVTSEffectsMainWindowSeam::Get().mainWindow)
        return named();
    auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto controller = application->Controller();
    return controller ? controller->MainWindow() : nullptr;
}

// Gives an empty rectangle when there is no main window; the frame's geometry includes the title
// bar and borders.
QRect NVTSEffectsSettingViewController::GetMainWindowPosition()
{
    QWidget* window = GetMainWindow();
    return window ? window->frameGeometry() : QRect();
}

void NVTSEffectsSettingViewController::setFocus(Qt::FocusReason reason)
{
    ui->listView->setFocus(reason);
}

// The two icons and two switches are hidden and shown together, as an icon without its switch
// would mean nothing.
void NVTSEffectsSettingViewController::setGlobalSwitchesUIHidden(bool hidden)
{
    ui->localOutputImageLabel->setHidden(hidden);
    ui->streamOutputImageLabel->setHidden(hidden);
    ui->enableAllForLocalSwitch->setHidden(hidden);
    ui->enableAllForStreamSwitch->setHidden(hidden);
}

// Maps 0.70 to 1.00 onto the slider's 0 to 100: 0.85 gives (85 - 70) / 0.3 = 50. Rounding matters,
// as float arithmetic can land just below a whole number and a plain cast would lose a step.
// Values are not clamped, so 0.40 gives -100.
int NVTSEffectsSettingViewController::EnhancementToSliderValue(float enhancement)
{
    return static_cast<int>(std::lround((enhancement * 100.0f - 70.0f) / 0.3f));
}

// The inverse of EnhancementToSliderValue: 50 gives (15 + 70) / 100 = 0.85. The two must be
// changed together, or the slider would jump when the popover is opened again.
float NVTSEffectsSettingViewController::SliderValueToEnhancement(int value)
{
    return (static_cast<float>(value) * 0.3f + 70.0f) / 100.0f;
}

void NVTSEffectsSettingViewController::setupDenoiseView()
{
    ui->denoiseView->show();
    // The state shown when the group has no usable member; otherwise the stored bypass replaces it
    // further down.
    ui->denoiseView->setIsPluginEnabled(true);
    const std::string member = firstMemberID();
    if (member.empty())
        return;
    auto* parameters = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    const float bypass = parameters->getPluginParameterValueWithName(member, N::kDenoiseEffectName, N::kDenoiseBypass);
    const float enhancement =
        parameters->getPluginParameterValueWithName(member, N::kDenoiseEffectName, N::kDenoiseEnhancement);
    // An exact comparison with zero is enough for the values written by denoiseEnabledChanged,
    // which are 0.0 and 1.0. Any other value shows the effect as off.
    ui->denoiseView->setIsPluginEnabled(bypass == 0.0f);
    ui->denoiseView->setEnhancementValue(EnhancementToSliderValue(enhancement));
}

void NVTSEffectsSettingViewController::denoiseEnabledChanged(bool on)
{
    const std::string member = firstMemberID();
    // The parameter is a bypass, so enabling writes 0 and disabling writes 1. Without a member
    // nothing is written.
    if (!member.empty())
        UpdateParameterValueForAudioNode(member, N::kDenoiseEffectName, N::kDenoiseBypass, on ? 0.0f : 1.0f);
    SaveCurrentAudioNodeSettings(N::kDenoiseEffectName);
    Q_EMIT effectsConfigChanged(false);
}

// Slider position 50 is written as 0.85. Unlike the enable switch, this emits no
// effectsConfigChanged.
void NVTSEffectsSettingViewController::denoiseEnhancementChanged(int value)
{
    const std::string member = firstMemberID();
    if (!member.empty())
        UpdateParameterValueForAudioNode(member, N::kDenoiseEffectName, N::kDenoiseEnhancement,
                                         SliderValueToEnhancement(value));
    SaveCurrentAudioNodeSettings(N::kDenoiseEffectName);
}

void NVTSEffectsSettingViewController::UpdateParameterValueForAudioNode(const std::string& inputID,
                                                                        const std::string& nodeName,
                                                                        const std::string& parameterName, float value)
{
    NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()->setPluginParameterWithName(
        inputID, nodeName, parameterName, value);
}

// Copies the node's plug-in state into every member of the group after a delay. Each call starts
// its own timers, so moving the slider several times saves several times.
void NVTSEffectsSettingViewController::SaveCurrentAudioNodeSettings(const std::string& nodeName)
{
    if (!inputGroup)
        return;
    for (const auto& member : inputGroup->GetInputs()) {
        if (!member)
            continue;
        // The application is the context object and the callback captures no this, so the save
        // still happens if the popover is closed within the half second. The captured member stays
        // alive until then.
        QTimer::singleShot(500, QCoreApplication::instance(), [member, nodeName] {
            // Read when the timer fires and not when it is set, so an earlier timer already saves
            // the newest value. The state is asked for by node name alone, so the members receive
            // it from the same source.
            auto state =
                NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()->getDefaultPluginState(nodeName);
            member->UpdateDefaultFilterConfigSettingsWithID(nodeName, state);
        });
    }
}

void NVTSEffectsSettingViewController::didChangeFilterState(const std::string& inputID,
                                                            const std::string& filterConfigID, bool)
{
    if (!inputGroup)
        return;
    // Notices about other channels are dropped. A microphone group lets other IDs through, and the
    // lookup by effect ID below then decides whether the effect is one of its own.
    if (inputID != channelID() && !inputGroup->GetIsTessaroMicrophoneGroup())
        return;
    if (auto effect = inputGroup->GetFilterConfigurationWithID(filterConfigID))
        ui->listView->UpdateRowViewForFilterConfigID(effect->mFilterConfigID);
}

void NVTSEffectsSettingViewController::didChangeFilterBypassStateForInputAndMixer(const std::string&,
                                                                                  const std::string&, bool)
{
    // The speech node follows the bypass where the bypass changes (the configuration-observer
    // hub), also without a popover; the popover only shows the new switch state.
    updateGlobalSwitchesUI();
}

// Borrows the list's paste action, so an effect pasted on the empty page goes through the same
// code and into the same channel.
QList<QAction*> NVTSEffectsSettingViewController::makeEmptyPageContextMenuActions(QMenu* menu)
{
    return {ui->listView->addPasteAction(menu)};
}

// Add-effect menu.

void NVTSEffectsSettingViewController::showAddEffectMenu()
{
    // Created on first use and kept as a member: popup returns at once, so a local menu would be
    // destroyed before the user could choose.
    if (!addEffectMenu) {
        addEffectMenu = new NQUMenu(nullptr);
        addEffectMenu->setMinimumWidth(165);
    }
    // The entries are rebuilt for each opening, so they follow the plug-ins and the chain as they
    // are now.
    addEffectMenu->clear();
    addStaticActionsoEffectMenu();
    addEffectMenu->addSeparator();
    // Stays empty without a plug-in manager; the menu then offers only the fixed actions.
    NVTSAudioPluginManagerBase::PluginList plugins;
    if (configManager && configManager->mPluginManager)
        plugins = configManager->mPluginManager->GetAvailablePlugins();
    NVTSPluginTreeNode root;
    for (const auto& plugin : plugins) {
        if (!plugin)
            continue;
        const std::string vendor = plugin->GetVendor().empty()
                                       ? QCoreApplication::translate("", "Misc. Vendors").toStdString()
                                       : plugin->GetVendor();
        const std::string category = plugin->GetCategory().empty()
                                         ? QCoreApplication::translate("", "Misc. Categories").toStdString()
                                         : plugin->GetCategory();
        // These two have their own views in the popover and are not offered as effects to add.
        if (plugin->GetName() == N::kSampleRecorderName || plugin->GetName() == N::kDenoiseEffectName)
            continue;
        // Path from the outside in: a plug-in "Gate" by vendor V in category "Dynamics" is added
        // as a leaf under V, then "Dynamics".
        std::list<std::string> path{vendor, category};
        root.addLeafNode(path, plugin->GetName(), plugin->GetIdentifier());
    }
    // Runs after the loop, because it works on the finished tree; the menus are built from what it
    // leaves.
    root.removeNodesWithoutSiblings();
    addSubMenusRecursively(addEffectMenu, root.children);
    const QPoint corner = ui->addEffectButton->mapToGlobal(QPoint(0, 0));
    // Opens at the middle of the button's width and 3 pixels below its lower edge: for a button of
    // 120 by 28 the offset from its corner is (60, 31).
    addEffectMenu->popup(corner + QPoint(ui->addEffectButton->width() / 2, ui->addEffectButton->height() + 3));
    addEffectMenu->setFocus(Qt::OtherFocusReason);
}

void NVTSEffectsSettingViewController::addStaticActionsoEffectMenu()
{
    QAction* more = addEffectMenu->addAction(QCoreApplication::translate("", "Get More Audio Effects\u2026"));
    NVQTSafeConnect::SafeConnect(more, &QAction::triggered, this,
                                 &NVTSEffectsSettingViewController::getEffectMenuItemTriggered);
    addEffectMenu->addSeparator();
    QAction* import = addEffectMenu->addAction(QCoreApplication::translate("", "Import Effect Chain\u2026"));
    NVQTSafeConnect::SafeConnect(import, &QAction::triggered, this,
                                 &NVTSEffectsSettingViewController::importFilterConfigurationMenuAction);
    QAction* exportAction = addEffectMenu->addAction(QCoreApplication::translate("", "Export Effect Chain\u2026"));
    NVQTSafeConnect::SafeConnect(exportAction, &QAction::triggered, this,
                                 &NVTSEffectsSettingViewController::exportFilterConfigurationMenuAction);
    // Worked out for each opening, as the menu is filled anew. Without a group or with an empty
    // chain there is nothing to export.
    exportAction->setEnabled(inputGroup && inputGroup->GetFilterCount() > 0);
}

void NVTSEffectsSettingViewController::addSubMenusRecursively(
    QMenu* menu, const std::set<std::shared_ptr<NVTSPluginTreeNode>, NVTSComparePluginTreeNodes>& nodes)
{
    if (!menu)
        return;
    for (const auto& node : nodes) {
        if (!node)
            continue;
        // A node with children becomes a submenu and is descended into; one without becomes an
        // action that can be chosen. The depth of the menu thus follows that of the tree.
        if (!node->children.empty()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(node->name));
            addSubMenusRecursively(sub, node->children);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(node->name));
            // The action carries the identifier as text, and effectMenuItemTriggered reads it back
            // through sender(). The property's name must be the same in both places.
            action->setProperty("pluginIdentifier", QString::fromStdString(node->identifier));
            NVQTSafeConnect::SafeConnect(action, &QAction::triggered, this,
                                         &NVTSEffectsSettingViewController::effectMenuItemTriggered);
        }
    }
}

void NVTSEffectsSettingViewController::getEffectMenuItemTriggered()
{
    NVTSLinkRedirector::OpenRedirectorLink(QStringLiteral("tessaro_get_more_effects"));
}

void NVTSEffectsSettingViewController::effectMenuItemTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !configManager || !configManager->mPluginManager || !inputGroup)
        return;
    const QVariant identifier = action->property("pluginIdentifier");
    if (!identifier.isValid())
        return;
    // Looked up again by identifier: the plug-in may have left the manager's list while the menu
    // was open, in which case nothing is added.
    auto plugin = configManager->mPluginManager->GetPluginForIdentifier(identifier.toString().toStdString());
    if (!plugin)
        return;
    configManager->AddFilterConfigurationForInputWithID(channelID(), plugin->GetIdentifier(), plugin->GetName(),
                                                        plugin->GetName(), plugin->GetCategory(), plugin->GetVendor());
    updateListView();
    const uint64_t count = inputGroup->GetFilterCount();
    // A new effect is expected at the end of the chain, so the last entry is the one to open. The
    // test of count keeps count - 1 from wrapping around in unsigned arithmetic when the chain is
    // empty.
    auto last = count ? configManager->GetFilterConfigurationAtIndexForInputWithID(channelID(), count - 1) : nullptr;
    if (last) {
        // An editor needs an available input. Without one the effect is still added, and the
        // popover is refreshed instead of an error being logged.
        if (inputGroup->GetHasAvailabeInputs())
            showFilterConfigForFilterConfigID(configManager, channelID(), last->mFilterConfigID, GetMainWindowPosition());
        else
            updateUI();
    }
    Q_EMIT effectsConfigChanged(false);
}

// Import and export of the chain.

void NVTSEffectsSettingViewController::importFilterConfigurationMenuAction()
{
    // Only the ID goes into the callback, which may run after the popover and this controller are
    // gone. The functions it calls are static or looked up from the application.
    const std::string inputID = channelID();
    NVTSPopoverReopener::PerformDelayedAndReopen(kPopoverReopenerID, [inputID] {
        auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
        if (!application)
            return false;
        auto& seam = NVTSEffectsMainWindowSeam::Get();
        QWidget* window = GetMainWindow();
        const QString caption = QCoreApplication::translate("", "Import Effect Chain");
        const QString filter = QCoreApplication::translate("", "Tessaro Effect Chain (*.tessaro)");
        const QString path = seam.getOpenFileName ? seam.getOpenFileName(window, caption, QDir::homePath(), filter)
                                                  : QFileDialog::getOpenFileName(window, caption, QDir::homePath(), filter);
        // Cancelling the dialog leaves the chain as it is and returns true, just as a finished
        // import does.
        if (path.isEmpty())
            return true;
        // The dialog ran the event loop: the controller and its window are looked up afresh.
        if (NVTSMainWindow* mainWindow = application->GetMainWindow())
            mainWindow->importFilterConfigurationFromPathIntoInputWithID(path, inputID);
        return true;
    });
}

void NVTSEffectsSettingViewController::exportFilterConfigurationMenuAction()
{
    if (!inputGroup)
        return;
    std::string fileName = inputGroup->GetDisplayName();
    // Changes the string in place, since a channel's display name may contain characters that a
    // file name cannot.
    NplFile_MakeValidFilename(fileName);
    // Shares ownership of the group, so the chain can still be read after the controller has been
    // deleted.
    auto group = inputGroup;
    NVTSPopoverReopener::PerformDelayedAndReopen(kPopoverReopenerID, [group, fileName] {
        auto& seam = NVTSEffectsMainWindowSeam::Get();
        QWidget* window = GetMainWindow();
        const QString caption = QCoreApplication::translate("", "Export Effect Chain");
        // The suggested path: a channel named "Voice" gives Voice.tessaro in the home folder.
        const QString preset = QDir(QDir::homePath()).filePath(QString::fromStdString(fileName) + ".tessaro");
        const QString filter = QCoreApplication::translate("", "Tessaro Effect Chain (*.tessaro)");
        const QString path = seam.getSaveFileName ? seam.getSaveFileName(window, caption, preset, filter)
                                                  : QFileDialog::getSaveFileName(window, caption, preset, filter);
        if (path.isEmpty())
            return true;
        // A list of its own, so taking the recorder out below does not change the channel. It is
        // read after the dialog has closed and so holds the chain as it is then.
        auto chain = group->GetFilterConfigurations();
        if (group->GetIsTessaroMicrophoneGroup()) {
            for (auto it = chain.begin(); it != chain.end(); ++it)
                if (*it && (*it)->mPluginDisplayName == N::kSampleRecorderName) {
                    // Erasing invalidates the iterator, so the loop has to end here; one recorder
                    // entry is removed.
                    chain.erase(it);
                    break;
                }
        }
        std::string error;
        // A failed save is reported in a box and the callback still returns true, as it does after
        // a success.
        if (!NVTSFilterConfigurationManager::SaveFilterConfigurationsToFile(
                chain, path.toStdString(), NVQTApplicationInformation::GetApplicationVersionString(true), error)) {
            NVQTMessageBox::RunModalMessageBox(
                window, QString(),
                QCoreApplication::translate("", "While exporting the effect chain, an error occured.\nPlease try again."),
                QString(), QCoreApplication::translate("", "OK"), QString(), false, QStringLiteral("error"), 0);
        }
        return true;
    });
}
