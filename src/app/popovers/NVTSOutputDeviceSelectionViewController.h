// The output device popover of one mix: a device picker configured as an output list under a
// title, and for the stream mix the help text and the streaming-application buttons. It
// changes nothing: the choice goes out as deviceSelectionChanged (queued) and the opener
// applies it, closes the popover and saves.
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class NVTSDeviceListViewController;
class NVTSEngineConfigurationManager;
class NVTSImageButton;
class NVTSOutputConfiguration;
class NVTSPopoverView;
class QLabel;
class QVBoxLayout;
class QWidget;

class NVTSOutputDeviceSelectionViewController : public QObject {
    Q_OBJECT
public:
    NVTSOutputDeviceSelectionViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                            const std::string& mixID, bool secondaryOutput, QWidget* parent);
    ~NVTSOutputDeviceSelectionViewController() override;

    void showInPopover(QWidget* anchor);
    void closePopover();
    void moreInfoClicked(const std::string& key);
    void updateTitleLabel();
    void updateUI();
    std::shared_ptr<NVTSOutputConfiguration> outputConfiguration() const;
    void setFocus(Qt::FocusReason reason);

    QWidget* contentWidget() const { return mContentWidget; }
    NVTSPopoverView* popover() const;
    NVTSDeviceListViewController* deviceList() const { return mDeviceList; }

Q_SIGNALS:
    void popoverClosed();
    void deviceSelectionChanged(int row, const QString& identifier, const QString& name, bool selected);

public Q_SLOTS:
    void thirdPartyAppButtonClicked();

private:
    void setupForm();
    void setupUI();
    void setupImageButton(NVTSImageButton* button, const QString& imageName, bool hidden);

    QWidget* mContentWidget = nullptr;
    QLabel* mTitleLabel = nullptr;
    QLabel* mTextLabel = nullptr;
    QVBoxLayout* mOutputListLayout = nullptr;
    NVTSImageButton* mButtons[4] = {};
    QPointer<NVTSPopoverView> mPopover;
    NVTSDeviceListViewController* mDeviceList = nullptr;
    bool mSecondaryOutput;
    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    std::string mMixID;
};
