// The input settings popover of one channel: its name, the inputs or applications that feed
// it, its routing into the microphone-effects mix, and its removal. Changes go through the
// configuration manager; the popover refreshes from its observer.
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class NQUCheckBox;
class NVTSDeviceListViewController;
class NVTSEngineConfigurationManager;
class NVTSIconAndTextButton;
class NVTSInputConfigurationGroup;
class NVTSInputSettingsAudioDeviceDelegate;
class NVTSLineEdit;
class NVTSPopoverView;
class QLabel;
class QWidget;

// Holds the manager, the group and the observer by shared_ptr, so all three live at least as long
// as the controller. Their types are just declared above, which is enough for shared_ptr members
// and raw pointers; code that uses them needs the full headers.
class NVTSInputSettingsViewController : public QObject {
    Q_OBJECT
public:
    static const std::string kPopoverReopenerID;

    // With the default null parent no QObject owns the controller, so whoever creates it must also
    // delete it.
    NVTSInputSettingsViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                    std::shared_ptr<NVTSInputConfigurationGroup> group, QWidget* parent = nullptr);
    ~NVTSInputSettingsViewController() override;

    void showInPopover(QWidget* anchor);
    void setUserProvidedName(const QString& name);
    QString displayName() const;
    void updateUI();
    void updateNameTextField();
    void updateCustomSection();
    void deviceRowClicked(int row, const QString& identifier, const QString& name, bool selected);
    // The add and remove notifications carry std::string identifiers, while deviceRowClicked takes
    // a QString, so comparing the two needs a conversion.
    void didAddInputWithIdentifier(size_t index, const std::string& identifier);
    void didRemoveInputWithIdentifier(size_t index, const std::string& identifier);
    bool IsOurChannelIndex(size_t index) const;
    bool IsOurChannelIndexAndChildConfig(size_t index, const std::string& identifier) const;
    void setFocus(Qt::FocusReason reason);
    // Runs the remove action: the channel goes on the next event-loop turn.
    void removeButtonClicked();

    // The accessors lend raw pointers that stay owned elsewhere. Callers must not delete them or
    // keep them beyond the form's life, as these members are not reset when a widget dies.
    QWidget* contentWidget() const { return mContentWidget; }
    NVTSPopoverView* popover() const;
    NVTSDeviceListViewController* deviceList() const { return mDeviceList; }
    NVTSLineEdit* nameTextField() const { return mNameTextField; }
    NQUCheckBox* customCheckbox() const { return mCustomCheckbox; }
    NVTSIconAndTextButton* removeButton() const { return mRemoveButton; }

Q_SIGNALS:
    void popoverClosed();
    void displayNameChanged(const QString& name);

public Q_SLOTS:
    void customCheckboxChecked(bool checked);

private:
    void setupForm();
    void setupUI();
    void setupConnections();
    bool isAvailableForMicrophoneFX() const;
    void refreshAfterMemberChange();

    QWidget* mContentWidget = nullptr;
    NVTSLineEdit* mNameTextField = nullptr;
    QLabel* mDefaultNameLabel = nullptr;
    NQUCheckBox* mCustomCheckbox = nullptr;
    QLabel* mCustomLabel = nullptr;
    NVTSIconAndTextButton* mRemoveButton = nullptr;
    // A QPointer turns null by itself when the popover is destroyed, so popover() can return null
    // and its callers have to check.
    QPointer<NVTSPopoverView> mPopover;
    NVTSDeviceListViewController* mDeviceList = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    std::shared_ptr<NVTSInputConfigurationGroup> mGroup;
    std::shared_ptr<NVTSInputSettingsAudioDeviceDelegate> mObserver;
};
