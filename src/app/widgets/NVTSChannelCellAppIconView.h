// The 46-pixel strip of a channel cell that shows what the channel is made of: up to four
// application icons (inactive ones dimmed, not-routable ones with a yellow dot, a "+N" badge
// for the rest), the add-apps button, the maker microphone's mute toggle or "External Input".
// Device and input notices are coalesced by a 100 ms timer into one rebuild.
// Threads: GUI thread only (the manager calls the observer on the GUI thread).
#pragma once

#include "notification-center/NVTSNotificationCenter.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class NVTSChannelCellAppIconObserver;
class NVTSEngineConfigurationManager;
class NVTSIconAndTextButton;
class NVTSImageButton;
class NVTSInputChannelCell;
class NVTSInputConfigurationGroup;
class NVTSPopoverTooltip;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;

struct AppIconInfo {
    std::string text;  // name with its first letter upper-cased, " (inactive)" when unavailable
    QPixmap icon;      // null when none was found; with the yellow dot when not routable
    bool iconFound = false;
    bool available = false;
    bool notRoutable = false;
};

// True when exactly Ctrl is held: the user is switching windows, tooltips stay away.
bool assumeWindowSwitchMode();

class NVTSChannelCellAppIconView : public QWidget {
    Q_OBJECT
public:
    enum DisplayType { kAppIcons = 0, kNoApps = 1, kMakerMicrophone = 2, kExternalInput = 3 };

    explicit NVTSChannelCellAppIconView(QWidget* parent = nullptr);
    ~NVTSChannelCellAppIconView() override;

    // Once, right after the owning cell built its form.
    void initialise(NVTSInputChannelCell* cell, std::shared_ptr<NVTSInputConfigurationGroup> group,
                    std::shared_ptr<NVTSEngineConfigurationManager> manager);

    // Observer entries: start the coalescing timer unless it runs.
    void systemInputsChanged();
    void systemOutputsChanged();
    void didChangeInputIdentifierToNewIdentifier(const std::string& oldID, const std::string& newID);
    void hardwareDidChangeValueForUSBSetting(const std::string& inputID, const std::string& key);

    // Reads "NotRoutableApps"/"list" of the app-routing file; anything unusable keeps the list.
    void loadNotRoutableApps();
    void updateUI();
    void handleAppIconOverviewClicked();

    int getNumberOfApps() const;
    const AppIconInfo* getAppInfoForIconIndex(int index) const;
    bool existInvisibleInactiveApps() const;
    void updateAppIconOverviewType();
    void clearAppIconLayout();

    // A transparent ring and a yellow dot in the top right corner.
    static void drawYellowDot(QPixmap& pixmap);

    // For tests and the owning cell.
    int displayType() const { return m_displayType; }
    const std::vector<std::string>& notRoutableApps() const { return m_notRoutableApps; }
    const std::string& appRoutingFilePath() const { return m_appRoutingFilePath; }
    QTimer* updateTimer() const { return m_updateTimer; }
    NVTSPopoverTooltip* tooltipPopover() const { return m_tooltip; }
    QLabel* tooltipLabel() const { return m_tooltipLabel; }
    QHBoxLayout* appIconLayout() const;
    NVTSImageButton* toggleMuteButton() const;
    NVTSImageButton* addAppButton() const;
    NVTSIconAndTextButton* hardwareInputButton() const;
    QStackedWidget* stackedWidget() const;
    int updateCount() const { return m_updateCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Form;

    void setupUI();
    void setupTooltip();
    void setActiveAndInactiveAppIcons();
    void updateAppIcons();
    void updateNoAppIcons();
    void updateCirroDeviceInputIcon();
    void updateExternalMicInputIcon();
    void toggleCirroDeviceMutestate();
    void updateTooltipText(int iconIndex);
    void showTooltipPopover(QWidget* widget);
    QRect getLocalAnchorRectOfTooltipPopover(QWidget* widget) const;
    void startUpdateTimer();
    QLabel* makeIconLabel(const QPixmap& pixmap);

    Form* m_form = nullptr;
    NVTSInputChannelCell* m_cell = nullptr;
    std::shared_ptr<NVTSInputConfigurationGroup> m_group;
    std::shared_ptr<NVTSEngineConfigurationManager> m_manager;
    std::shared_ptr<NVTSChannelCellAppIconObserver> m_observer;
    std::vector<AppIconInfo> m_activeApps;
    std::vector<AppIconInfo> m_inactiveApps;
    int m_displayType = kNoApps;
    QTimer* m_updateTimer = nullptr;
    NVTSPopoverTooltip* m_tooltip = nullptr;
    QLabel* m_tooltipLabel = nullptr;
    QWidget* m_hoveredWidget = nullptr;
    std::vector<std::string> m_notRoutableApps;
    NVTSNotificationCenter::observer_itr_t m_reloadRegistration{};
    std::string m_appRoutingFilePath;
    const int m_iconSize = 20;
    const int m_markedIconSize = 100;
    const int m_iconSlots = 4;
    const int m_updateDelay = 100;
    QFont m_tooltipFont;
    int m_updateCount = 0;
};
