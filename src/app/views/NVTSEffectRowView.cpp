/*
 * Builds and refreshes one row of the effect list and carries out the deletion of its effect. A
 * row first gets its widgets in the constructor and then its effect through setFilterConfig, which
 * calls updateUI to turn the plug-in manager's answers into label, tooltip and button state. Live
 * rows are kept in a process-wide set, so that a change in an effect host, arriving from another
 * thread, can refresh them through a timer on the GUI thread. Deletion runs later than the click,
 * in a callback that holds its own copies, because the row may be gone by then.
 */
#include "app/views/NVTSEffectRowView.h"

#include "app/controller/NVTSPopoverReopener.h"
#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "app/widgets/NVTSImageButton.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>

#include <set>

namespace {
const char* kReverbPluginID = "/audiounit/aufx/rvb2/appl/Apple: AUReverb2";

// The rows alive now (GUI thread only).
std::set<NVTSEffectRowView*>& liveRows()
{
    // Made on first use. It holds plain pointers, so a row must add itself once built and take
    // itself out in its destructor.
    static std::set<NVTSEffectRowView*> rows;
    return rows;
}

// An effect host's news reaches the rows on the GUI thread, once the rows exist. The supervisor's
// thread only asks a timer made here to start, by name: Qt makes and hands over the call, so no
// object of ours is made on that thread and freed on this one. The timer lives as long as the
// process, as the handler does; news in a burst updates the rows once.
void followEffectHosts()
{
    // The initialiser of a static local runs once, so the constructor can call this for every row
    // and one handler is registered. The first row is made on the GUI thread, which gives the
    // timer that thread.
    static QTimer* const update = [] {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [] { NVTSEffectRowView::updateEveryRow(); });
        NVTSAudioPluginManager::AddEffectHostsChangedHandler(
            [timer] { QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection); });
        return timer;
    }();
    (void)update;
}
} // namespace

void NVTSEffectRowView::updateEveryRow()
{
    // updateUI must not delete rows: erasing the row being visited would break this iteration. A
    // row that has no effect yet is skipped by updateUI's own check.
    for (NVTSEffectRowView* row : liveRows())
        row->updateUI();
}

NVTSEffectRowView::NVTSEffectRowView(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                     std::shared_ptr<NVTSInputConfiguration> inChannel,
                                     NVTSEffectsSettingViewController* popoverController, QWidget* parent)
    : QWidget(parent), ui(new Ui_EffectRowView), configManager(std::move(manager)), channel(std::move(inChannel)),
      effectsPopover(popoverController)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EffectRowView"));
    resize(467, 32);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setWindowTitle(QStringLiteral("Form"));
    ui->horizontalLayout_2 = new QHBoxLayout(this);
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui->horizontalLayout_2->setContentsMargins(6, 3, 6, 3);
    ui->horizontalLayout_2->addItem(new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ui->enableEffectButton = new NVTSImageButton(this);
    ui->enableEffectButton->setObjectName(QStringLiteral("enableEffectButton"));
    ui->horizontalLayout_2->addWidget(ui->enableEffectButton);
    ui->horizontalLayout_2->addItem(new QSpacerItem(4, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ui->effectsLabel = new QLabel(QStringLiteral("TextLabel"), this);
    ui->effectsLabel->setObjectName(QStringLiteral("effectsLabel"));
    ui->horizontalLayout_2->addWidget(ui->effectsLabel, 1);
    ui->removeEffectButton = new NVTSImageButton(this);
    ui->removeEffectButton->setObjectName(QStringLiteral("removeEffectButton"));
    ui->horizontalLayout_2->addWidget(ui->removeEffectButton);
    ui->openEffectButton = new NVTSImageButton(this);
    ui->openEffectButton->setObjectName(QStringLiteral("openEffectButton"));
    ui->horizontalLayout_2->addWidget(ui->openEffectButton);
    setupUI();
    setupConnections();
    // Registered when the form is complete, since updateUI uses the label and buttons without
    // checking them.
    liveRows().insert(this);
    followEffectHosts();
}

NVTSEffectRowView::~NVTSEffectRowView()
{
    liveRows().erase(this);
    // Frees the struct of pointers alone; the layout, label and buttons are children of this
    // widget and go with it in QWidget's destructor.
    delete ui;
}

void NVTSEffectRowView::setupUI()
{
    setupEnableEffectButton();
    setupActionButton(ui->removeEffectButton, QStringLiteral("deleteEffect"), QSize(17, 17));
    setupActionButton(ui->openEffectButton, QStringLiteral("openEffect"), QSize(17, 17));
}

void NVTSEffectRowView::setupEnableEffectButton()
{
    // Checkable makes clicked carry the new state, which setupConnections passes on as the
    // argument of enableEffectButtonClicked.
    ui->enableEffectButton->setCheckable(true);
    ui->enableEffectButton->setImageName(QStringLiteral("effectDisabled"));
    ui->enableEffectButton->setImageNameChecked(QStringLiteral("effectEnabled"));
    ui->enableEffectButton->setFixedSize(18, 17);
}

void NVTSEffectRowView::setupActionButton(NVTSImageButton* button, const QString& imageName, const QSize& size)
{
    button->setFixedSize(size);
    button->setImageName(imageName);
}

// Delete is handled in this class; the other two clicks are re-emitted as signals of the row, so
// the controller's slots can learn from sender() which row was meant.
void NVTSEffectRowView::setupConnections()
{
    connect(ui->removeEffectButton, &QAbstractButton::clicked, this, [this] { deleteTriggered(); });
    NVQTSafeConnect::SafeConnect(ui->openEffectButton, &QAbstractButton::clicked, this,
                                 &NVTSEffectRowView::openEffectButtonClicked);
    NVQTSafeConnect::SafeConnect(ui->enableEffectButton, &QAbstractButton::clicked, this,
                                 &NVTSEffectRowView::enableEffectButtonClicked);
    setAttribute(Qt::WA_MouseTracking);
}

void NVTSEffectRowView::setFilterConfig(std::shared_ptr<NVTSFilterConfiguration> config)
{
    filterConfig = std::move(config);
    updateUI();
}

void NVTSEffectRowView::updateUI()
{
    if (!filterConfig)
        return;
    // The stored display name is the default. If it is "Gate" and the manager now names the
    // plug-in "Gate (AU)" with format "AU", the label takes the longer name; any other stored name
    // fails the comparison and is shown as it is.
    QString name = QString::fromStdString(filterConfig->mPluginDisplayName);
    // An effect without a unit says so where the chain is shown, not only when its editor opens.
    const auto plugins = configManager ? configManager->mPluginManager : nullptr;
    // An effect added before its plug-in's other format was installed shows the format too.
    if (const auto plugin = plugins ? plugins->GetPluginForIdentifier(filterConfig->mPluginID) : nullptr;
        plugin && !plugin->GetFormatName().empty() &&
        plugin->GetName() == filterConfig->mPluginDisplayName + " (" + plugin->GetFormatName() + ")")
        name = QString::fromStdString(plugin->GetName());
    // The first state that matches wins, so a fault is told before a load problem or a pending
    // scan. The bundle problem and the not loaded case need a manager; without one the row can
    // still show the three states asked of NVTSAudioPluginManager's static functions.
    if (NVTSAudioPluginManager::IsPluginBypassed(filterConfig->mPluginID)) {
        ui->effectsLabel->setText(QCoreApplication::translate("", "%1 (bypassed)").arg(name));
        ui->effectsLabel->setToolTip(QCoreApplication::translate(
            "", "Its plugin stopped responding or crashed in its effect host: the effect is bypassed and keeps its "
                "settings."));
    } else if (NVTSAudioPluginManager::IsPluginUnprepared(filterConfig->mPluginID)) {
        ui->effectsLabel->setText(QCoreApplication::translate("", "%1 (bypassed)").arg(name));
        ui->effectsLabel->setToolTip(QCoreApplication::translate(
            "", "Its plugin cannot run on this channel's audio: the effect is bypassed and keeps its settings."));
    } else if (const std::string why = plugins && !plugins->GetPluginForIdentifier(filterConfig->mPluginID)
                                           ? NVTSAudioPluginManager::GetPluginBundleProblem(filterConfig->mPluginID)
                                           : std::string();
               !why.empty()) {
        ui->effectsLabel->setText(QCoreApplication::translate("", "%1 (bypassed)").arg(name));
        ui->effectsLabel->setToolTip(QCoreApplication::translate("", "Its plugin is installed but cannot be loaded (%1): "
                                                                     "the effect is bypassed and keeps its settings.")
                                         .arg(QString::fromStdString(why)));
    } else if (plugins && !plugins->IsListComplete() && !plugins->GetPluginForIdentifier(filterConfig->mPluginID)) {
        ui->effectsLabel->setText(QCoreApplication::translate("", "%1 (not loaded yet)").arg(name));
        ui->effectsLabel->setToolTip(QCoreApplication::translate(
            "", "Its plugin is still being looked for: the effect joins the chain once it is found."));
    } else if (NVTSAudioPluginManager::IsPluginStarting(filterConfig->mPluginID)) {
        ui->effectsLabel->setText(QCoreApplication::translate("", "%1 (starting)").arg(name));
        ui->effectsLabel->setToolTip(QCoreApplication::translate(
            "", "Its plugin is being started: the effect plays through until it is ready, then joins the chain."));
    } else {
        // Clears the tooltip as well, as a row that was bypassed or starting before would
        // otherwise keep its old explanation.
        ui->effectsLabel->setText(name);
        ui->effectsLabel->setToolTip(QString());
    }
    // Shows the monitor mix alone: checked when its ID is in mActiveMixerIDs. setChecked does not
    // emit clicked, so a refresh is not taken for a click by the user and changes no
    // configuration.
    ui->enableEffectButton->setChecked(filterConfig->mActiveMixerIDs.count(NVTSSharedNames::kMixIDMonitor) != 0);
    if (filterConfig->mPluginID == kReverbPluginID)
        ui->enableEffectButton->setEnabled(false);
}

void NVTSEffectRowView::setHighlighted(bool highlighted)
{
    ui->removeEffectButton->setVisible(highlighted);
    ui->openEffectButton->setVisible(highlighted);
}

void NVTSEffectRowView::enterEvent(QEnterEvent* event)
{
    setHighlighted(true);
    QWidget::enterEvent(event);
}

void NVTSEffectRowView::leaveEvent(QEvent* event)
{
    setHighlighted(false);
    QWidget::leaveEvent(event);
}

void NVTSEffectRowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A row built under a resting mouse may get no enter event, so the state is read here; for any
    // other row this hides the delete and open buttons until the mouse arrives.
    setHighlighted(testAttribute(Qt::WA_UnderMouse));
}

void NVTSEffectRowView::deleteTriggered()
{
    if (!filterConfig)
        return;
    // Local copies for the callback, which must not use this: the popover can close and take the
    // row with it before it runs.
    auto manager = configManager;
    auto inputChannel = channel;
    const QString id = QString::fromStdString(filterConfig->mFilterConfigID);
    // Turns null if the controller is deleted in the meantime, which the callback checks.
    QPointer<NVTSEffectsSettingViewController> popoverController = effectsPopover;
    NVTSPopoverReopener::PerformDelayedAndReopen(
        NVTSEffectsSettingViewController::kPopoverReopenerID, [manager, inputChannel, id, popoverController] {
            // Read before the deletion, because the confirmation can switch this preference on
            // during that call.
            const bool noDialog = NVTSPreferences::GetInstance()->dontShowAlertOnDeleteAudioEffect();
            deleteFilterWithConfigID(manager, inputChannel, id);
            // Without a dialog the popover is refreshed in place and the callback returns false;
            // after a dialog it returns true and leaves the refresh out.
            if (noDialog && popoverController) {
                popoverController->updateUI();
                Q_EMIT popoverController->effectsConfigChanged(false);
            }
            return !noDialog;
        });
}

void NVTSEffectRowView::deleteFilterWithConfigID(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                 std::shared_ptr<NVTSInputConfiguration> inputChannel,
                                                 const QString& filterConfigID)
{
    if (!manager || !inputChannel)
        return;
    const std::string id = filterConfigID.toStdString();
    // Looked up again by ID, as the effect may have left the chain between the click and this
    // delayed call.
    auto effect = inputChannel->GetFilterConfigurationWithID(id);
    if (!effect)
        return;
    auto* preferences = NVTSPreferences::GetInstance();
    if (!preferences->dontShowAlertOnDeleteAudioEffect()) {
        const int result = showRemoveEffectWarningAlert(QString::fromStdString(effect->mPluginDisplayName));
        // The result is a set of bits: 1 must be set for the deletion to go on, and 1024 stores
        // the preference. A result of 1025 does both.
        if (result & 1024)
            preferences->setDontShowAlertOnDeleteAudioEffect(true);
        if (!(result & 1))
            return;
    }
    if (auto window = NVTSAudioUnitEditorWindowControllerBase::GetWindowController(id))
        window->ClosePluginWindow(true);
    manager->RemoveFilterConfigurationWithIDForInputWithID(inputChannel->GetIdentifier(), id, true);
}

int NVTSEffectRowView::showRemoveEffectWarningAlert(const QString& effectName)
{
    return NVQTMessageBox::RunModalMessageBox(
        QApplication::activeWindow(), QCoreApplication::translate("", "Delete Audio Effect?"),
        QCoreApplication::translate("", "Do you really want to delete the effect \"%1\"?").arg(effectName),
        QCoreApplication::translate("", "Don't ask me again"), QCoreApplication::translate("", "Delete"),
        QCoreApplication::translate("", "Cancel"), false, QStringLiteral("logo"), 0);
}
