// The content of the preferences window: version, update check and its switch, opening at login,
// the default-output fallback, copyright and licences. The form's plug-in and buffer pages are
// built and then removed from the tabs. Every control writes its store at once.
// Threads: GUI thread only.
#pragma once

#include <QObject>

#include <memory>

class NVTSEngineConfigurationManager;
class QWidget;

class NVTSPreferenceViewController : public QObject {
    Q_OBJECT
public:
    NVTSPreferenceViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager, QObject* parent);
    ~NVTSPreferenceViewController() override;

    QWidget* contentWidget() const { return mContent; }

    void updateUI();
    // "autoOpenAtLogin" after reconciling the login agent with it.
    bool openAutomatically();
    void setOpenAutomatically(bool on);
    void setupPopupButtons() {}

public slots:
    void checkForUpdatesClicked();
    void copyrightInfoClicked();
    void checkForUpdatesChanged(int inState);
    void openAutomaticallyAtLoginChanged(int inState);
    void switchToDefaultOutputChanged(int inState);
    void bufferRadioButtonChanged(bool inValue);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct Form;

    void setupForm();
    void setupButtons();
    void setupConnections();
    void setupTabLayouts();
    void setupBufferRadioButtons();
    void updateRestartWarning();

    QWidget* mContent = nullptr;
    std::unique_ptr<Form> mForm;
    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    int mOutputBufferSizeMSec = 0;
};
