// The effects popover of one channel: the effect list (or the empty page), the two mix
// switches, the speech-enhancement and sample-recorder panels of a microphone channel, and the
// add-effect menu with the chain's import and export. It changes nothing itself: every change
// goes through the configuration manager, and the popover refreshes from its observer.
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NQUMenu;
class NVTSEffectRowView;
class NVTSEffectsSettingViewConfigObserver;
class NVTSEngineConfigurationManager;
class NVTSFilterConfiguration;
class NVTSInputConfigurationGroup;
class NVTSPluginTreeNode;
class NVTSPopoverView;
class QMenu;
class QWidget;
struct NVTSComparePluginTreeNodes;
struct Ui_EffectsSettingView;

// The import and export file dialogs: tests answer them. Unset, the Qt dialogs run. The main
// window is the application object's (GetMainWindow) unless a test names one.
struct NVTSEffectsMainWindowSeam {
    std::function<QWidget*()> mainWindow;
    std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)> getOpenFileName;
    std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)> getSaveFileName;

    static NVTSEffectsMainWindowSeam& Get();
};

class NVTSEffectsSettingViewController : public QObject {
    Q_OBJECT
public:
    static const std::string kPopoverReopenerID;

    NVTSEffectsSettingViewController(std::shared_ptr<NVTSEngineConfigurationManager> configManager,
                                     std::shared_ptr<NVTSInputConfigurationGroup> inputGroup, QWidget* parent);
    ~NVTSEffectsSettingViewController() override;

    void showInPopover(QWidget* anchor);
    void closePopover();
    void updateUI();
    void updateListView();
    void updateGlobalSwitchesUI();
    bool GetCurrentInputUsesDidodaZerazoza() const;
    NVTSEffectRowView* addEffectRowViewToListView(int row);
    void setupConnectionsForEffectRowView(NVTSEffectRowView* rowView);
    static void showFilterConfigForFilterConfigID(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                  std::string inputID, std::string filterConfigID,
                                                  const QRect& parentRect);
    void showFilterConfigForFilterConfigID(const std::string& filterConfigID);
    static QWidget* GetMainWindow();
    static QRect GetMainWindowPosition();
    void setFocus(Qt::FocusReason reason);
    void setGlobalSwitchesUIHidden(bool hidden);
    void SaveCurrentAudioNodeSettings(const std::string& nodeName);
    void UpdateParameterValueForAudioNode(const std::string& inputID, const std::string& nodeName,
                                          const std::string& parameterName, float value);
    void didChangeFilterState(const std::string& inputID, const std::string& filterConfigID, bool active);
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool bypassed);

    // The add-effect menu.
    void addStaticActionsoEffectMenu();
    void addSubMenusRecursively(QMenu* menu,
                                const std::set<std::shared_ptr<NVTSPluginTreeNode>, NVTSComparePluginTreeNodes>& nodes);

    // The popover's widgets, for the strip and for tests.
    QWidget* contentView() const { return contentWidget; }
    NVTSPopoverView* popoverView() const { return popover; }
    NQUMenu* effectMenu() const { return addEffectMenu; }
    // The context menu of the page shown for an empty chain: "Paste Effect", as the list pastes.
    QList<QAction*> makeEmptyPageContextMenuActions(QMenu* menu);
    Ui_EffectsSettingView* form() const { return ui; }

    // The speech slider's mapping: strength 0.70..1.00 <-> 0..100, rounded to nearest.
    static int EnhancementToSliderValue(float enhancement);
    static float SliderValueToEnhancement(int value);

Q_SIGNALS:
    void effectsConfigChanged(bool inReopentPopover = false);
    void reopenEffectsPopover();
    void popoverClosed();
    void exportFilterConfiguration();
    void importFilterConfiguration();

public Q_SLOTS:
    void effectMenuItemTriggered();
    void showAddEffectMenu();
    void openEffectButtonClicked();
    void getEffectMenuItemTriggered();
    void effectsReordered(int from, int to);
    void enableEffectButtonClicked(bool inEnabled);
    void exportFilterConfigurationMenuAction();
    void importFilterConfigurationMenuAction();
    void effectsConfigChangedReceived();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void setupUI();
    void setupConnections();
    void setupDenoiseView();
    void denoiseEnabledChanged(bool on);
    void denoiseEnhancementChanged(int value);
    std::string channelID() const;
    std::string firstMemberID() const;

    QWidget* contentWidget = nullptr;
    Ui_EffectsSettingView* ui = nullptr;
    NVTSPopoverView* popover = nullptr;
    NQUMenu* addEffectMenu = nullptr;
    std::shared_ptr<NVTSEffectsSettingViewConfigObserver> configObserver;
    std::shared_ptr<NVTSEngineConfigurationManager> configManager;
    std::shared_ptr<NVTSInputConfigurationGroup> inputGroup;
};
