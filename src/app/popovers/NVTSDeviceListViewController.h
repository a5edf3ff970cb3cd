// The least form of the device-list popover content: a list of the hardware input devices no
// channel uses yet, one row selectable. Rows carry the device identifier.
// Threads: GUI thread.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;
class QListWidget;
class QWidget;

struct NVTSDeviceListConfig {
    bool showHardwareInputs = false;  // the first input-kind flag
    bool showApplicationInputs = false;
    bool showInternalInputs = false;
    int selectionMode = 0;
    int minimumSelection = 0;
};

class NVTSDeviceListViewController : public QObject {
    Q_OBJECT
public:
    NVTSDeviceListViewController(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                 const NVTSDeviceListConfig& config, QObject* parent = nullptr);
    ~NVTSDeviceListViewController() override;

    void setCheckboxesHidden(bool hidden, bool animated);
    QWidget* getView() const;
    // Lists the devices again.
    void updateUI();
    void addCheckedIndex(int index, bool checked);
    void setFocus(Qt::FocusReason reason);
    // The identifier of the first chosen row; empty when none.
    std::string getFirstSelectedIdentifier() const;

Q_SIGNALS:
    void deviceSelectionChanged(int inIndex, QString inIdentifier, QString inName, bool inIsSelected);

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    NVTSDeviceListConfig mConfig;
    QListWidget* mList = nullptr;  // owned; given to the layout that shows it
};
