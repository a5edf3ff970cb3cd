/*
 * Fills the picker and keeps it current. A refresh asks the manager for the present devices,
 * groups and selection, turns them into sorted rows with separators and replaces the model's
 * contents; the view's selection is then rebuilt from the model's checks. Refreshes come from
 * device changes, from a notification about unroutable applications and from callers. Clicks
 * travel the other way: the view updates the model and signals this controller, which tidies the
 * rows and signals on. Selection signals are switched off around changes made by the program, so
 * that these are not taken for clicks.
 */
#include "app/popovers/NVTSDeviceListViewController.h"

#include "app/controller/NVTSAppIconProvider.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/popovers/NVTSDeviceListModel.h"
#include "app/popovers/NVTSDeviceListSorting.h"
#include "app/popovers/NVTSDeviceListView.h"
#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemAudioObserverInterface.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>

NPL_DBG_MODULE("NVTSDeviceListViewController");

namespace {

const char* const kReloadNotRoutableApps = "reloadNotRoutableApps";

// Changes A to Z and nothing else, whatever the locale. Bytes of multi-byte UTF-8 characters lie
// outside that range and pass unchanged, so "É" and "é" still differ.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

// Passes the system-device callbacks on to a controller that still exists.
class NVTSDeviceListAudioDeviceDelegate : public NVTSSystemAudioObserverInterface,
                                          public NVTSConfigurationObserverInterface {
public:
    explicit NVTSDeviceListAudioDeviceDelegate(NVTSDeviceListViewController* controller) : mController(controller) {}
    void systemInputsChanged() override
    {
        if (mController)
            mController->systemInputsChanged();
    }
    void systemOutputsChanged() override
    {
        if (mController)
            mController->systemOutputsChanged();
    }
    // Not owned. The controller's destructor sets it to null, which turns later callbacks into
    // no-ops even if the manager still holds this object.
    NVTSDeviceListViewController* mController;
};

// One input option is enough, and input wins: isOutputList is false as soon as this is true,
// whatever output options are set.
bool NVTSDeviceListConfig::isInputList() const
{
    return listTessaroMicrophones || listUnconfiguredTessaroMicrophones || listInputGroups || listAppAudioInputs ||
           listSystemInputs || listUnconfiguredSystemInputs;
}

// appendAddAdditionalOutput does not count here, so on its own it yields a list that is neither
// kind, and updateUI then shows no rows.
bool NVTSDeviceListConfig::isOutputList() const
{
    return !isInputList() && (listOutputs || includeDefaultOutput || includeInternalOutputs || includeStreamOutput);
}

// Builds the widgets and connects them but adds no rows; these appear with the first updateUI. The
// widget gets no parent here, since the parent argument applies to this controller alone.
NVTSDeviceListViewController::NVTSDeviceListViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                           NVTSDeviceListConfig config, QWidget* parent)
    : QObject(parent), mManager(std::move(manager)), mConfig(std::move(config))
{
    mModel = new NVTSDeviceListModel(this);
    mAudioDeviceDelegate = std::make_shared<NVTSDeviceListAudioDeviceDelegate>(this);
    // Without a file manager the path stays empty and loadNotRoutableApps does nothing.
    if (auto* files = NVTSConfigurationFileManager::sharedManager())
        mAppRoutingInfoPath = NplFile_AddPathComponent(files->GetAppDataDirectoryPath(), "AppRoutingInfo.json");

    mView = new QWidget();
    mView->setProperty("nqss-override", QStringLiteral("NVTSDeviceListView"));
    if (mView->objectName().isEmpty())
        mView->setObjectName(QStringLiteral("DeviceListView"));
    mView->resize(256, 192);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHeightForWidth(mView->sizePolicy().hasHeightForWidth());
    mView->setSizePolicy(policy);
    mView->setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(mView);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(0, 0, 0, 0);
    mListView = new NVTSDeviceListView(mView);
    mListView->setObjectName(QStringLiteral("listView"));
    layout->addWidget(mListView);

    mModel->setDevicePixelRatio(int(mView->devicePixelRatioF()));
    mListView->setSelectionMode(QAbstractItemView::SelectionMode(mConfig.selectionMode));
    mListView->setSelectionIconMode(NVTSDeviceListViewSelectionIconMode(mConfig.selectionIconMode));
    mListView->setConfigManager(mManager);
    mListView->setShowSelectionIcon(mConfig.showSelectionIcon);

    // Looked up once and then kept alive by this controller. If no group is found, the selection
    // is taken from the model's own checks instead.
    if (mConfig.isInputList() && !mConfig.inputGroupID.empty() && mManager)
        mInputGroup = mManager->GetInputGroupWithID(mConfig.inputGroupID).lock();

    loadNotRoutableApps();
    // The callback captures this, so the destructor has to remove the observer.
    mNotRoutableAppsObserver = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        kReloadNotRoutableApps, [this](const NVTSNotificationUserInfo&) {
            loadNotRoutableApps();
            updateUI();
        });
    mObservingNotRoutableApps = true;

    // The model comes first: setModel creates the selection model whose signal the next line
    // connects.
    mListView->setModel(mModel);
    mListView->connectSelectionChangedSignal();
    NVQTSafeConnect::SafeConnect(mListView, &NVTSDeviceListView::selectionAtIndexChanged, this,
                                 &NVTSDeviceListViewController::processSelectionAtIndexChanged);

    if (mManager) {
        mManager->addSystemAudioObserver(mAudioDeviceDelegate);
        mManager->addConfigurationObserver(mAudioDeviceDelegate);
    }
}

// Cuts the incoming callbacks before the widgets go, because updateUI uses the list view without
// testing it for null. Deleting mView also deletes mListView, its child, and the model goes after
// the view that displays it.
NVTSDeviceListViewController::~NVTSDeviceListViewController()
{
    if (mObservingNotRoutableApps)
        NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(kReloadNotRoutableApps,
                                                                            mNotRoutableAppsObserver);
    mAudioDeviceDelegate->mController = nullptr;
    delete mView;
    mView = nullptr;
    mListView = nullptr;
    delete mModel;
    mModel = nullptr;
}

// Input changes cannot affect an output list, so it skips the rebuild; systemOutputsChanged does
// the same the other way round.
void NVTSDeviceListViewController::systemInputsChanged()
{
    if (mConfig.isInputList())
        updateUI();
}

void NVTSDeviceListViewController::systemOutputsChanged()
{
    if (mConfig.isOutputList())
        updateUI();
}

// Rebuilds the rows from the manager's present state instead of patching the old ones. The
// selection is read first, because an input list without a group keeps it nowhere but in the model
// about to be replaced.
void NVTSDeviceListViewController::updateUI()
{
    mListView->clearAdditionalInfoIconRects();
    const std::set<std::string> selected = getSelectedIdentifiers();
    // Two selected identifiers cannot be shown in a single-selection list, so the rows stay as
    // they were.
    if (mConfig.selectionMode == QAbstractItemView::SingleSelection && selected.size() > 1)
        return;
    std::set<std::string> unavailable;
    DeviceList devices;
    GroupList groups;
    if (mConfig.isInputList()) {
        devices = getInputDevices(selected, unavailable);
        groups = getInputGroups();
    } else if (mConfig.isOutputList()) {
        devices = getOutputDevices();
    }
    setListItems(devices, groups, selected, unavailable);
}

// Without refresh the model takes the setting but the rows are not rebuilt.
void NVTSDeviceListViewController::setCheckboxesHidden(bool hidden, bool refresh)
{
    mModel->setCheckboxesHidden(hidden);
    if (refresh)
        updateUI();
}

// Changes the model's check without emitting deviceSelectionChanged. With rebuild false the view's
// selection lags behind the model, so a caller changing several rows can ask for the rebuild with
// the last one.
void NVTSDeviceListViewController::addCheckedIndex(unsigned long row, bool rebuild)
{
    mModel->addCheckedIndex(int(row));
    if (rebuild)
        mListView->rebuildSelectionModel();
}

void NVTSDeviceListViewController::removeCheckedIndex(unsigned long row, bool rebuild)
{
    mModel->removeCheckedIndex(int(row));
    if (rebuild)
        mListView->rebuildSelectionModel();
}

// The list view is focused last and so ends up with the keyboard focus.
void NVTSDeviceListViewController::setFocus(Qt::FocusReason reason)
{
    mView->setFocus(reason);
    mListView->setFocus(reason);
}

std::string NVTSDeviceListViewController::getFirstSelectedIdentifier() const
{
    return mListView->GetFirstSelectedIdentifier().toStdString();
}

// Measures the names alone, in the list's font; inset, icons and margins have to be added by the
// caller. An empty list gives 0.
int NVTSDeviceListViewController::getMaxTextWidth() const
{
    const QFontMetrics metrics(mListView->font());
    int widest = 0;
    for (const auto& item : mModel->items())
        widest = std::max(widest, metrics.horizontalAdvance(item.displayName));
    return widest;
}

// An input list takes its group's devices, or the model's current checks if it has no group, so
// that a refresh keeps what the user picked. An output list yields one identifier: the output of
// the monitor mix, or the secondary output of the stream mix. Another mixer identifier trips the
// assertion and selects nothing.
std::set<std::string> NVTSDeviceListViewController::getSelectedIdentifiers() const
{
    if (mConfig.isInputList())
        return mInputGroup ? mInputGroup->GetDeviceIdentifiers() : mModel->checkedIdentifiers();
    if (!mConfig.isOutputList() || !mManager)
        return {};
    if (mConfig.mixerID == NVTSSharedNames::kMixIDMonitor)
        return {mManager->GetOutputIDForMixerID(NVTSSharedNames::kMixIDMonitor)};
    if (mConfig.mixerID == NVTSSharedNames::kMixIDStream)
        return {mManager->GetSecondaryOutputIDForMixerID(NVTSSharedNames::kMixIDStream)};
    dbgCheckAssertion(false, "getSelectedIdentifiers", __FILE__, __LINE__);
    return {};
}

NVTSDeviceListViewController::DeviceList NVTSDeviceListViewController::getInputDevices(
    const std::set<std::string>& selected, std::set<std::string>& unavailable)
{
    DeviceList devices;
    if (!mManager)
        return devices;
    NVTSSystemDeviceManager* system = mManager->GetSystemDeviceManager();
    // The cache is dropped before reading, so that the lists below reflect the inputs present now.
    system->InvalidateAllInputsCacheExceptVirtual();
    const auto all = system->GetAudioInputs(NVTSEngineItemType(0));
    const auto unconfigured = mManager->GetUnconfiguredAudioInputs(NVTSEngineItemType(0));
    // Appends in source order, skipping null entries. It does not look for duplicates, so a device
    // that passes two of the enabled filters is added twice.
    auto append = [&](const NVTSSystemInputDeviceList& source, auto&& keep) {
        for (const auto& device : source)
            if (device && keep(*device))
                devices.push_back(device);
    };
    if (mConfig.listTessaroMicrophones)
        append(all, [](const NVTSSystemDevice& d) { return d.GetIsTessaroMicrophone(); });
    if (mConfig.listUnconfiguredTessaroMicrophones)
        append(unconfigured, [](const NVTSSystemDevice& d) { return d.GetIsTessaroMicrophone(); });
    if (mConfig.listAppAudioInputs)
        append(all, [](const NVTSSystemDevice& d) { return d.mItemType == NVTSEngineItemTypeApplicationAudio; });
    if (mConfig.listSystemInputs)
        append(all, [](const NVTSSystemDevice& d) {
            return d.mItemType == NVTSEngineItemTypeSystemDevice && !d.GetIsTessaroMicrophone();
        });
    if (mConfig.listUnconfiguredSystemInputs)
        append(unconfigured, [](const NVTSSystemDevice& d) {
            return d.mItemType == NVTSEngineItemTypeSystemDevice && !d.GetIsTessaroMicrophone();
        });
    // Without these entries a selected but unplugged device would have no row, and the user could
    // not uncheck it.
    for (const auto& identifier : selected) {
        if (system->GetSystemAudioInputWithIdentifier(identifier))
            continue;
        // An identifier that the manager does not know either has no name or type to show and is
        // left out.
        const auto input = mManager->getInputWithID(identifier).lock();
        if (!input)
            continue;
        const NVTSEngineItemType type = input->GetItemType();
        devices.push_back(std::make_shared<NVTSSystemInputDevice>(
            input->GetIdentifier(), input->GetDisplayName(), type, false,
            type == NVTSEngineItemTypeApplicationAudio ? NVTSAudioOutputTerminalType(4) : NVTSAudioOutputTerminalType(2),
            input->GetDevicePath()));
        // This mark makes the row appear faded and lets processSelectionAtIndexChanged remove it
        // once it is unchecked.
        unavailable.insert(identifier);
    }
    return devices;
}

// Offers the predefined groups that are not configured yet, created here just for display,
// followed by the active configuration's groups that hold an exclusive external device. The latter
// become disabled rows in getListItemsForInputGroups.
NVTSDeviceListViewController::GroupList NVTSDeviceListViewController::getInputGroups() const
{
    GroupList groups;
    if (!mConfig.listInputGroups || !mManager)
        return groups;
    for (const auto& identifier : mManager->GetUnconfiguredInputConfigGroupIDs(NVTSDeviceListSorting::sortPriorityIdentifiers))
        groups.push_back(NVTSEngineConfigurationTools::CreatePredefinedInputGroupForIdentifier(identifier));
    if (auto configuration = mManager->GetActiveConfiguration())
        for (const auto& group : configuration->GetInputGroups())
            if (group && group->GetExclusiveExternalDeviceInput())
                groups.push_back(group);
    return groups;
}

// Starts from the full set of visible outputs, including those in use:
// checkForConfiguredOutputDevice later labels and disables these instead of hiding them.
NVTSDeviceListViewController::DeviceList NVTSDeviceListViewController::getOutputDevices() const
{
    DeviceList devices;
    if (!mManager)
        return devices;
    for (const auto& device : mManager->GetUserVisibleOutputs(true)) {
        if (!device)
            continue;
        if (device->GetIsStreamTessaroOutput() && !mConfig.includeStreamOutput)
            continue;
        // These two kinds are left out whatever the configuration says, unlike the ones that
        // depend on an option.
        if (device->GetIsMicrophoneFXTessaroOutput() || device->GetIsAggregateOutput())
            continue;
        if (device->mItemType == NVTSEngineItemTypeInternalDevice && !mConfig.includeInternalOutputs)
            continue;
        if (device->mIsSystemDefaultDevice && !mConfig.includeDefaultOutput)
            continue;
        devices.push_back(device);
    }
    // An action row posing as a device. Its empty identifier exempts it from the in-use check, and
    // its item type 0 puts it in the first section of a stream list.
    if (mConfig.appendAddAdditionalOutput)
        devices.push_back(std::make_shared<NVTSSystemOutputDevice>(
            "", QCoreApplication::translate("", "Add Additional Output").toStdString(), NVTSEngineItemType(0), false,
            NVTSAudioOutputTerminalType(0), ""));
    return devices;
}

// Clears the selection while the old rows still exist, with the signal off; otherwise
// processSelectionChanged would treat the clearing as unchecking those rows. The selection is
// rebuilt last, from the checks that came with the new rows.
void NVTSDeviceListViewController::replaceRows(const Items& rows)
{
    mListView->disconnectSelectionChangedSignal();
    mListView->selectionModel()->clearSelection();
    mListView->connectSelectionChangedSignal();
    // The row count may change: attached views learn it from a reset.
    mModel->replaceAllItems(rows);
    mListView->disconnectSelectionChangedSignal();
    mModel->emitCompleteDataChanged();
    mListView->connectSelectionChangedSignal();
    mListView->rebuildSelectionModel();
}

// Devices and groups are merged before sorting, so that one order and one set of separators covers
// both.
void NVTSDeviceListViewController::setListItems(const DeviceList& devices, const GroupList& groups,
                                                const std::set<std::string>& selected,
                                                const std::set<std::string>& unavailable)
{
    Items rows = getListItemsForDevices(devices, selected, unavailable);
    const Items groupRows = getListItemsForInputGroups(groups);
    rows.insert(rows.end(), groupRows.begin(), groupRows.end());
    replaceRows(getSortedListItems(rows));
}

// Makes one row per group of devices. The first member supplies name, icon and identifier, while
// check and availability are worked out for the whole group. An empty group, or one with a null
// first member, gets no row.
NVTSDeviceListViewController::Items NVTSDeviceListViewController::getListItemsForDevices(
    const DeviceList& devices, const std::set<std::string>& selected, const std::set<std::string>& unavailable) const
{
    std::shared_ptr<NVTSDeviceGroupingHelper> helper;
    if (mManager)
        helper = std::dynamic_pointer_cast<NVTSDeviceGroupingHelper>(mManager->getDeviceGroupingDelegate().lock());
    // The manager's own helper is used when it has this type; otherwise a default one still lets
    // the list be built.
    if (!helper)
        helper = std::make_shared<NVTSDeviceGroupingHelper>();
    Items rows;
    for (const auto& group : helper->GetGroupedDevices(devices)) {
        if (group.empty() || !group.front())
            continue;
        const auto& device = group.front();
        std::string name = device->GetNameByRemovingDuplicateTessaroString();
        // An output named "Speakers" that is the system default is shown as "Default device
        // (Speakers)".
        if (mConfig.isOutputList() && device->mIsSystemDefaultDevice)
            name = QCoreApplication::translate("", "Default device").toStdString() + " (" + device->mName + ")";
        QIcon icon;
        QString imageName;
        // Applications carry a ready icon, other devices the name of an image; a row has one or
        // the other.
        if (device->mItemType == NVTSEngineItemTypeApplicationAudio)
            icon = getAppIcon(device);
        else
            imageName = QString::fromStdString(device->DefaultImageName(true));
        const bool checked = helper->IsGroupSelected(group, selected);
        const bool available = helper->IsGroupAvailable(group, unavailable);
        bool enabled = true;
        std::string groupId;
        // Applies to unchecked rows of a picker opened for a certain input group. The search ends
        // at the first member used elsewhere, since the row can name a single group.
        if (mConfig.isInputList() && !mConfig.inputGroupID.empty() && !checked)
            for (const auto& member : group) {
                groupId = checkIsDeviceSelectedInOtherInputGroup(member->mIdentifier);
                if (!groupId.empty())
                    break;
            }
        // Use in another group comes before the unroutable mark when both apply, as a row has room
        // for one information icon. The delegate draws that icon for any value but None.
        auto info = NVTSDeviceListItem::AdditionalInfoType::None;
        if (!groupId.empty()) {
            info = NVTSDeviceListItem::AdditionalInfoType::UsedInOtherInputGroup;
        } else if (device->mItemType == NVTSEngineItemTypeApplicationAudio) {
            const std::string lowered = lowerAscii(name);
            // Names are compared without regard to ASCII case, and after the name has been
            // shortened above.
            if (std::any_of(mNotRoutableApps.begin(), mNotRoutableApps.end(),
                            [&](const std::string& app) { return lowerAscii(app) == lowered; }))
                info = NVTSDeviceListItem::AdditionalInfoType::NonRoutableApp;
        }
        // May add a suffix to name and clear enabled, so it has to run before the row is made.
        if (mConfig.isOutputList())
            checkForConfiguredOutputDevice(device, selected, name, enabled);
        rows.emplace_back(QString::fromStdString(name), false, imageName, device->mIdentifier, device->mItemType, icon,
                          enabled, checked, available, false, device->GetIsTessaroMicrophone(),
                          device->mIsSystemDefaultDevice, info, groupId);
    }
    return rows;
}

// Returns the identifier of the group in the active configuration that contains the device, or an
// empty string if there is none. Must be called only for an input list with a group identifier.
std::string NVTSDeviceListViewController::checkIsDeviceSelectedInOtherInputGroup(const std::string& deviceIdentifier) const
{
    if (!mConfig.isInputList() || mConfig.inputGroupID.empty()) {
        dbgCheckAssertion(false, "checkIsDeviceSelectedInOtherInputGroup", __FILE__, __LINE__);
        return {};
    }
    if (!mManager || !mManager->GetActiveConfiguration())
        return {};
    if (auto group = mManager->GetActiveConfiguration()->GetInputGroupWithChildInputID(deviceIdentifier).lock())
        return group->GetIdentifier();
    return {};
}

// Labels and disables an output that is already in use: "Speakers" becomes "Speakers (Stream
// Submix)" or "Speakers (Monitor Submix)". The list's own selected output is exempt, as it must
// stay usable in its own picker.
void NVTSDeviceListViewController::checkForConfiguredOutputDevice(const std::shared_ptr<NVTSSystemDevice>& device,
                                                                  const std::set<std::string>& selected,
                                                                  std::string& name, bool& enabled) const
{
    enabled = true;
    std::string suffix = " (Monitor Submix)";
    const auto output = std::dynamic_pointer_cast<NVTSSystemOutputDevice>(device);
    if (!output || output->mIdentifier.empty() || selected.count(output->mIdentifier) || !mManager)
        return;
    const auto unused = mManager->GetUserVisibleOutputs(false);
    // The comparison is by pointer, so it relies on the manager returning the same device objects
    // here as in getOutputDevices. Being in this list means the device is free.
    if (std::find(unused.begin(), unused.end(), output) != unused.end())
        return;
    // The stream mix may use the device as its primary or its secondary output.
    for (bool secondary : {true, false})
        if (auto configured = mManager->getOutputWithID(output->mIdentifier, secondary).lock())
            if (configured->mMixerID == NVTSSharedNames::kMixIDStream)
                suffix = " (Stream Submix)";
    // Reached only for devices in use. Those not found on the stream mix keep the monitor suffix
    // set at the top.
    name += suffix;
    enabled = false;
}

// A group that holds an external device shows it in brackets after its own name and is disabled; a
// group without one can be chosen. Group rows start unchecked and count as available.
NVTSDeviceListViewController::Items NVTSDeviceListViewController::getListItemsForInputGroups(const GroupList& groups) const
{
    Items rows;
    for (const auto& group : groups) {
        if (!group) {
            dbgCheckAssertion(false, "getListItemsForInputGroups", __FILE__, __LINE__);
            continue;
        }
        std::string name = group->GetNameByRemovingDuplicateTessaroString();
        const auto external = group->GetExclusiveExternalDeviceInput();
        if (external)
            name += " (" + external->GetName() + ")";
        QIcon icon;
        icon.addPixmap(mModel->iconForInputGroup(group->GetIdentifier()), QIcon::Normal, QIcon::Off);
        rows.emplace_back(QString::fromStdString(name), false, QString(), group->GetIdentifier(), group->GetItemType(),
                          icon, !external, false, true, bool(external), false, group->GetIsSystemDefaultDevice(),
                          NVTSDeviceListItem::AdditionalInfoType::None, std::string());
    }
    return rows;
}

QIcon NVTSDeviceListViewController::getAppIcon(const std::shared_ptr<NVTSSystemDevice>& device) const
{
    if (!device || device->mItemType != NVTSEngineItemTypeApplicationAudio) {
        dbgCheckAssertion(false, "getAppIcon", __FILE__, __LINE__);
        return {};
    }
    // If the provider leaves the pixmap empty, the icon is empty too and the delegate draws
    // nothing in its place.
    QPixmap pixmap;
    NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier(device->mIdentifier,
                                                          QString::fromStdString(device->mDevicePath), pixmap, 21, 21,
                                                          false);
    return QIcon(pixmap);
}

// Sorts the rows and sets separatorAbove anew on each of them, since rows coming back from the
// model still carry the flags of their earlier order. A list that is neither input, monitor nor
// stream gives an empty result.
NVTSDeviceListViewController::Items NVTSDeviceListViewController::getSortedListItems(const Items& items) const
{
    Items rows;
    if (mConfig.isOutputList() && mConfig.mixerID == NVTSSharedNames::kMixIDStream) {
        const auto sections = NVTSDeviceListSorting::groupedStreamOutputDeviceListItems(items);
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t i = 0; i < sections[s].size(); ++i) {
                rows.push_back(sections[s][i]);
                // The line goes above the first row of a later section; other rows have theirs
                // cleared.
                rows.back().separatorAbove = s > 0 && i == 0;
            }
        return rows;
    }
    const bool input = mConfig.isInputList();
    if (input)
        rows = NVTSDeviceListSorting::sortInputDeviceListItems(items);
    else if (mConfig.isOutputList() && mConfig.mixerID == NVTSSharedNames::kMixIDMonitor)
        rows = NVTSDeviceListSorting::sortLocalOutputDeviceListItems(items);
    else
        return {};
    // A separator marks the place where neighbours differ in kind. If two checked microphones are
    // followed by an unchecked one, the line goes above the third row. This relies on the sort
    // having placed rows of one kind together.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0) {
            rows[i].separatorAbove = false;
            continue;
        }
        const auto& a = rows[i - 1];
        const auto& b = rows[i];
        rows[i].separatorAbove =
            input ? (a.itemType != b.itemType || a.isTessaroMicrophone != b.isTessaroMicrophone ||
                     a.checked != b.checked || a.holdsExclusiveDevice != b.holdsExclusiveDevice ||
                     a.groupId.empty() != b.groupId.empty())
                  : (a.itemType != b.itemType || a.isSystemDefault != b.isSystemDefault);
    }
    return rows;
}

// Works on the rows already in the model and does not ask the manager, so devices that came or
// went appear only with updateUI.
void NVTSDeviceListViewController::sortListView()
{
    replaceRows(getSortedListItems(mModel->items()));
}

// For changes to existing rows that keep their number and order: it announces new data and
// rebuilds the selection without a model reset.
void NVTSDeviceListViewController::refreshListView()
{
    mListView->disconnectSelectionChangedSignal();
    mModel->emitCompleteDataChanged();
    mListView->connectSelectionChangedSignal();
    mListView->rebuildSelectionModel();
}

// The selection is cleared with the signal off, so that emptying the list is not reported as the
// user unchecking devices.
void NVTSDeviceListViewController::clearListModelAndSelectionModel()
{
    mListView->disconnectSelectionChangedSignal();
    mListView->selectionModel()->clearSelection();
    mListView->connectSelectionChangedSignal();
    mModel->clearAllItems();
}

// Handles one change reported by the view, which has already updated the model's check. Rows are
// found by identifier, because an earlier signal of the same batch may have moved them.
void NVTSDeviceListViewController::processSelectionAtIndexChanged(int index, const QString& identifier,
                                                                  const QString& name, bool selected)
{
    if (!selected) {
        // Taken as a copy, since the row itself may be removed just below. An unavailable device
        // has a row only because it was selected, so unchecking it takes the row away.
        const NVTSDeviceListItem item = mModel->itemWithIdentifier(identifier.toStdString());
        if (!item.available) {
            mModel->removeItemWithIdentifier(identifier.toStdString());
            // Restores the view's selection after the removal. When sorting is on, sortListView
            // below replaces the rows anyway.
            if (!mConfig.sortOnSelectionChange)
                replaceRows(mModel->items());
        }
    }
    if (mConfig.sortOnSelectionChange)
        sortListView();
    // Emitted last, so that listeners find the rows settled. The index is the one from before any
    // removal or sorting and may now belong to another row.
    Q_EMIT deviceSelectionChanged(index, identifier, name, selected);
}

// Expects an object "NotRoutableApps" with an array "list" of names. If the file is missing or has
// another shape, the names loaded earlier stay in force; an empty array, by contrast, clears them.
void NVTSDeviceListViewController::loadNotRoutableApps()
{
    if (mAppRoutingInfoPath.empty())
        return;
    QFile file(QString::fromStdString(mAppRoutingInfoPath));
    // Read only: this file belongs to the content-update service.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // With the last argument false, malformed text gives a discarded value instead of an
    // exception.
    const auto root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return;
    const auto apps = root.find("NotRoutableApps");
    if (apps == root.end() || !apps->is_object())
        return;
    const auto list = apps->find("list");
    if (list == apps->end() || !list->is_array())
        return;
    std::vector<std::string> names;
    for (const auto& entry : *list) {
        // One entry of another type rejects the whole list. The names are gathered in a local
        // vector, so the member is not left half filled.
        if (!entry.is_string()) {
            NPL_WRN("ignoring \"%s\": its list holds a non-text entry", mAppRoutingInfoPath.c_str());
            return;
        }
        names.push_back(entry.get<std::string>());
    }
    mNotRoutableApps = std::move(names);
}
