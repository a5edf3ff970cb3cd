// The popover that turns the current configuration into a Padlume profile: it offers the
// connected Padlume models, builds the chosen model's profile and opens the file with its
// default application (the companion app). Without the companion app it offers the way to the
// maker's welcome page. One controller serves one showing.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSPopoverView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;
class NVTSMenuButton;
class NVTSOverlayActionButton;
class NVTSPadlumeProfileBuilder;

class QWidget;

class NVTSExportToPadlumeViewController : public QObject {
    Q_OBJECT
public:
    // The models (0 Padlume, 1 XL, 2 Dial, 3 Mini) of which a device is connected.
    using ModelProbe = std::function<std::set<int>(const std::shared_ptr<NVTSDeviceObserverUSB>&)>;
    // None is counted unless a probe is installed: the USB device observer follows only our
    // microphones.
    static void SetConnectedModelProbe(ModelProbe probe);

    NVTSExportToPadlumeViewController(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                      std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver, QWidget* parent);
    ~NVTSExportToPadlumeViewController() override;

    void showInPopover(QWidget* anchor);
    // Builds the selected model's profile and opens it.
    void ExportPadlumeProfile();

    QWidget* view() const { return mView; }
    NVTSMenuButton* deviceTypePopup() const { return mDeviceTypePopup; }
    NVTSOverlayActionButton* exportButton() const { return mExportButton; }
    NVTSPopoverView* popover() const { return mPopover; }

Q_SIGNALS:
    void popoverClosed();

private:
    void setupUI();
    void setupConnections();
    void exportButtonClicked();

    QPointer<QWidget> mView;
    NVTSMenuButton* mDeviceTypePopup = nullptr;
    NVTSOverlayActionButton* mExportButton = nullptr;
    QPointer<NVTSPopoverView> mPopover;
    std::shared_ptr<NVTSPadlumeProfileBuilder> mProfileBuilder;
    std::shared_ptr<NVTSDeviceObserverUSB> mUSBDeviceObserver;
};
