// The add-input popover of the channel list: lists the unconfigured maker microphones and
// hardware inputs and the predefined channels not yet configured, and adds the one picked as
// the last channel, then saves the configuration. One controller serves one showing.
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class NVTSDeviceListViewController;
class NVTSEngineConfigurationManager;
class NVTSPopoverView;
class NVTSSystemInputDevice;
class QWidget;

class NVTSAddInputViewController : public QObject {
    Q_OBJECT
public:
    NVTSAddInputViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager, QWidget* parent = nullptr);
    ~NVTSAddInputViewController() override;

    void showInPopover(QWidget* anchor);
    void updateUI();
    void closePopover();
    // True when a channel was added for the identifier (also when saving failed).
    bool addInputForIdentifier(const QString& identifier);
    // False for an application source while the capture component is missing or needs
    // authorization (the install alert is queued).
    bool shouldAddInputForDevice(std::shared_ptr<NVTSSystemInputDevice> device);

    QWidget* contentWidget() const { return mContentWidget; }
    NVTSPopoverView* popover() const;
    NVTSDeviceListViewController* deviceList() const { return mDeviceList; }

Q_SIGNALS:
    void didAddInputWithIdentifier(const QString& inIdentifier);
    void popoverClosed();

private:
    void setupUI();
    void setupConnections();

    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    QWidget* mContentWidget = nullptr;
    NVTSDeviceListViewController* mDeviceList = nullptr;
    QPointer<NVTSPopoverView> mPopover;
};
