// The device picker behind the popovers: from an NVTSDeviceListConfig it decides which
// devices, captured applications, input groups or outputs appear, builds and orders the
// rows, refreshes on device changes and on "reloadNotRoutableApps", and reports every check
// or uncheck with deviceSelectionChanged. It never edits the configuration: its owner does.
// Threads: GUI thread only.
#pragma once

#include "app/popovers/NVTSDeviceListItem.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QObject>

#include <memory>
#include <set>
#include <string>
#include <vector>

// Forward declarations are enough here because these types appear only behind pointers, references
// or shared_ptr; code that calls into them includes their own headers.
class NVTSDeviceListAudioDeviceDelegate;
class NVTSDeviceListModel;
class NVTSDeviceListView;
class NVTSEngineConfigurationManager;
class NVTSInputConfigurationGroup;
class NVTSSystemDevice;
class QWidget;

// Every switch starts off and both IDs start empty, so an owner sets just what its list needs. For
// one group's settings popover that means inputGroupID, either listSystemInputs or
// listAppAudioInputs, the selection mode and the icon options.
struct NVTSDeviceListConfig {
    bool listTessaroMicrophones = false;
    bool listUnconfiguredTessaroMicrophones = false;
    bool listInputGroups = false;
    bool listAppAudioInputs = false;
    bool listSystemInputs = false;
    bool listUnconfiguredSystemInputs = false;
    bool listOutputs = false;
    bool includeDefaultOutput = false;
    bool includeInternalOutputs = false;
    bool includeStreamOutput = false;
    bool sortOnSelectionChange = false;
    bool appendAddAdditionalOutput = false;
    bool showSelectionIcon = false;
    std::string inputGroupID;
    std::string mixerID;
    // A plain int, so the compiler won't catch a wrong value. The input settings popover passes 1
    // when its group has an exclusive external device and 2 when it lists captured applications.
    int selectionMode = 0;
    int selectionIconMode = 0;

    bool isInputList() const;
    bool isOutputList() const;
};

class NVTSDeviceListViewController : public QObject {
    Q_OBJECT
public:
    // The config is taken by value, so changing the caller's struct afterwards has no effect on
    // this list. The input settings popover calls updateUI() straight after construction, before
    // it places the view in its layout.
    NVTSDeviceListViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager, NVTSDeviceListConfig config,
                                 QWidget* parent = nullptr);
    ~NVTSDeviceListViewController() override;

    QWidget* getView() const { return mView; }
    NVTSDeviceListView* listView() const { return mListView; }
    NVTSDeviceListModel* model() const { return mModel; }
    void updateUI();
    void setCheckboxesHidden(bool hidden, bool refresh);
    void addCheckedIndex(unsigned long row, bool rebuild);
    void removeCheckedIndex(unsigned long row, bool rebuild);
    void setFocus(Qt::FocusReason reason);
    std::string getFirstSelectedIdentifier() const;
    // The input settings popover derives its minimum width from this, after updateUI() has
    // refreshed the rows.
    int getMaxTextWidth() const;
    std::set<std::string> getSelectedIdentifiers() const;
    void sortListView();
    void refreshListView();
    void clearListModelAndSelectionModel();
    void systemInputsChanged();
    void systemOutputsChanged();
    // Returns a reference to the member, so it must not outlive the controller, and a later
    // loadNotRoutableApps() can change what it refers to. Copy the vector to keep a stable list.
    const std::vector<std::string>& notRoutableApps() const { return mNotRoutableApps; }
    // Reads the not-routable application names from the app-routing file; anything but a
    // "NotRoutableApps" object with a "list" of strings keeps the previous list.
    void loadNotRoutableApps();
    void setAppRoutingInfoPath(const std::string& path) { mAppRoutingInfoPath = path; }

public Q_SLOTS:
    void processSelectionAtIndexChanged(int index, const QString& identifier, const QString& name, bool selected);

Q_SIGNALS:
    // The input settings popover connects to this directly, so its handler runs to the end before
    // the emit returns.
    void deviceSelectionChanged(int inIndex, const QString& inIdentifier, const QString& inName, bool inIsSelected);

private:
    using DeviceList = std::vector<std::shared_ptr<NVTSSystemDevice>>;
    using GroupList = std::vector<std::shared_ptr<NVTSInputConfigurationGroup>>;
    using Items = std::vector<NVTSDeviceListItem>;

    // unavailable is a non-const reference that the call can add to, next to the devices it
    // returns; setListItems() then takes a set of the same kind as read-only input.
    DeviceList getInputDevices(const std::set<std::string>& selected, std::set<std::string>& unavailable);
    GroupList getInputGroups() const;
    DeviceList getOutputDevices() const;
    void setListItems(const DeviceList& devices, const GroupList& groups, const std::set<std::string>& selected,
                      const std::set<std::string>& unavailable);
    Items getListItemsForDevices(const DeviceList& devices, const std::set<std::string>& selected,
                                 const std::set<std::string>& unavailable) const;
    Items getListItemsForInputGroups(const GroupList& groups) const;
    Items getSortedListItems(const Items& items) const;
    QIcon getAppIcon(const std::shared_ptr<NVTSSystemDevice>& device) const;
    std::string checkIsDeviceSelectedInOtherInputGroup(const std::string& deviceIdentifier) const;
    // Results come back through name and enabled, so the caller must give both a starting value.
    void checkForConfiguredOutputDevice(const std::shared_ptr<NVTSSystemDevice>& device,
                                        const std::set<std::string>& selected, std::string& name,
                                        bool& enabled) const;
    void replaceRows(const Items& rows);

    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    NVTSDeviceListConfig mConfig;
    QWidget* mView = nullptr;
    NVTSDeviceListView* mListView = nullptr;
    NVTSDeviceListModel* mModel = nullptr;
    std::shared_ptr<NVTSInputConfigurationGroup> mInputGroup;
    std::shared_ptr<NVTSDeviceListAudioDeviceDelegate> mAudioDeviceDelegate;
    std::vector<std::string> mNotRoutableApps;
    std::string mAppRoutingInfoPath;
    // A value-initialised iterator can't show whether an observer is registered, so read it only
    // while mObservingNotRoutableApps is true.
    NVTSNotificationCenter::observer_itr_t mNotRoutableAppsObserver{};
    bool mObservingNotRoutableApps = false;
};
