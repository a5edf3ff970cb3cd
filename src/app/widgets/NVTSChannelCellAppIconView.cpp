/*
 * Shows a channel's source on one of four pages: program icons, an add button, a microphone's mute
 * toggle or an external input. initialise sets group and manager and picks the page. Later
 * updateUI rebuilds the program lists and redraws the page: on show, on resize, on the reload
 * notice, and from a timer that gathers the device changes an observer reports. One event filter
 * serves the view, its icon labels and the tooltip; m_hoveredWidget names the part the tooltip
 * belongs to. A click toggles mute on a microphone and otherwise opens the cell's settings.
 */
#include "app/widgets/NVTSChannelCellAppIconView.h"

#include "app/NVTSTranslation.h"
#include "app/controller/NVTSAppIconProvider.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/controller/NVTSPaintingTools.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSPopoverTooltip.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

NPL_DBG_MODULE("NVTSChannelCellAppIconView");

namespace names = NVTSSharedNames;

// Tells the view about device and input changes; the view may go before the manager drops it.
class NVTSChannelCellAppIconObserver : public NVTSSystemAudioObserverInterface,
                                       public NVTSConfigurationObserverInterface {
public:
    explicit NVTSChannelCellAppIconObserver(NVTSChannelCellAppIconView* view) : mView(view) {}
    void systemInputsChanged() override { startTimer(); }
    void systemOutputsChanged() override { startTimer(); }
    void didAddInputWithIdentifier(size_t, const std::string&) override { startTimer(); }
    void didRemoveInputWithIdentifier(size_t, const std::string&) override { startTimer(); }
    // Goes straight to the view instead of through the timer, so a setting changed on the
    // microphone shows without the delay.
    void hardwareDidChangeValueForUSBSetting(const std::string& inputID, const std::string& key) override
    {
        if (mView)
            mView->hardwareDidChangeValueForUSBSetting(inputID, key);
    }

    // Cleared by the view's destructor. The manager may still hold this observer then, and the
    // null makes each callback do nothing.
    NVTSChannelCellAppIconView* mView;

private:
    // Input and output changes alike end here, because the view answers all of them with the same
    // delayed rebuild.
    void startTimer()
    {
        if (mView)
            mView->systemInputsChanged();
    }
};

// Plain pointers into the view's widget tree. Updates select a page by its pointer, so the order
// of pages in the stack matters only for the first one shown.
struct NVTSChannelCellAppIconView::Form {
    QGridLayout* gridLayout = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* appIconPage = nullptr;
    QHBoxLayout* appIconLayout = nullptr;
    QWidget* cirroDevicePage = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    NVTSImageButton* toggleMuteButton = nullptr;
    QWidget* noAppIconPage = nullptr;
    QHBoxLayout* gridLayout_4 = nullptr;
    NVTSImageButton* addAppButton = nullptr;
    QWidget* hardwareInputPage = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    NVTSIconAndTextButton* hardwareInputButton = nullptr;

    void setupUi(QWidget* view)
    {
        if (view->objectName().isEmpty())
            view->setObjectName("NVTSChannelCellAppIconView");
        view->resize(168, 46);
        // The width hint is ignored, so the cell decides how wide the view is and a long row of
        // icons cannot widen the channel. Equal minimum and maximum heights fix the height at 46.
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        view->setMinimumSize(0, 46);
        view->setMaximumSize(2000, 46);
        view->setStyleSheet("background-color: rgb(0, 0, 0);");

        gridLayout = new QGridLayout(view);
        gridLayout->setObjectName("gridLayout");
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        stackedWidget = new QStackedWidget(view);
        stackedWidget->setObjectName("stackedWidget");
        stackedWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        stackedWidget->setMinimumHeight(46);
        stackedWidget->setCursor(Qt::ArrowCursor);
        stackedWidget->setStyleSheet("background-color: rgb(30, 30, 30);");

        appIconPage = new QWidget;
        appIconPage->setObjectName("appIconPage");
        appIconLayout = new QHBoxLayout(appIconPage);
        appIconLayout->setObjectName("appIconLayout");
        stackedWidget->addWidget(appIconPage);

        // The pages made here keep a fixed height and ignore their width hint; they have no parent
        // until addWidget gives them to the stack.
        auto fixedPage = [](const char* name) {
            auto* page = new QWidget;
            page->setObjectName(name);
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            page->setMinimumHeight(46);
            return page;
        };
        cirroDevicePage = fixedPage("cirroDevicePage");
        gridLayout_2 = new QGridLayout(cirroDevicePage);
        gridLayout_2->setObjectName("gridLayout_2");
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        toggleMuteButton = new NVTSImageButton(cirroDevicePage);
        toggleMuteButton->setObjectName("toggleMuteButton");
        toggleMuteButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        toggleMuteButton->setMinimumHeight(46);
        toggleMuteButton->setCursor(Qt::PointingHandCursor);
        toggleMuteButton->setStyleSheet("background-color: rgb(30, 30, 30);");
        gridLayout_2->addWidget(toggleMuteButton, 0, 0);
        stackedWidget->addWidget(cirroDevicePage);

        noAppIconPage = fixedPage("noAppIconPage");
        gridLayout_4 = new QHBoxLayout(noAppIconPage);
        gridLayout_4->setObjectName("gridLayout_4");
        gridLayout_4->setSpacing(0);
        gridLayout_4->setContentsMargins(0, 0, 0, 0);
        addAppButton = new NVTSImageButton(noAppIconPage);
        addAppButton->setObjectName("addAppButton");
        addAppButton->setMinimumHeight(46);
        addAppButton->setText(QString());
        gridLayout_4->addWidget(addAppButton);
        stackedWidget->addWidget(noAppIconPage);

        hardwareInputPage = new QWidget;
        hardwareInputPage->setObjectName("hardwareInputPage");
        horizontalLayout_2 = new QHBoxLayout(hardwareInputPage);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        hardwareInputButton = new NVTSIconAndTextButton(hardwareInputPage);
        hardwareInputButton->setObjectName("hardwareInputButton");
        horizontalLayout_2->addWidget(hardwareInputButton);
        stackedWidget->addWidget(hardwareInputPage);

        gridLayout->addWidget(stackedWidget, 0, 0);
        stackedWidget->setCurrentIndex(0);
    }
};

namespace {

// Folds only the letters A to Z, whatever the locale, so "MyApp" becomes "myapp". The bytes of
// accented or non-Latin UTF-8 letters pass through unchanged, and names that differ in the case of
// such letters stay different.
std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

using NVTSTranslation::Tr;

}  // namespace

// True when Control is the only modifier held; Control with Shift gives false. On macOS Qt reports
// the Command key under this name. The state is asked from the window system, so it is current
// even if no key event reached this program.
bool assumeWindowSwitchMode()
{
    return QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier;
}

// Builds the pages and loads the list of programs that cannot be routed. The cell, group and
// manager come later through initialise, which also creates the tooltip.
NVTSChannelCellAppIconView::NVTSChannelCellAppIconView(QWidget* parent)
    : QWidget(parent), m_form(new Form), m_observer(std::make_shared<NVTSChannelCellAppIconObserver>(this)),
      m_updateTimer(new QTimer(this)), m_tooltipFont("Arial", 11, QFont::Normal)
{
    m_form->setupUi(this);
    setAttribute(Qt::WA_MouseTracking);
    // The two image buttons take their presses for themselves; their clicks are the view's click.
    for (QPushButton* button : {static_cast<QPushButton*>(m_form->hardwareInputButton),
                                static_cast<QPushButton*>(m_form->addAppButton),
                                static_cast<QPushButton*>(m_form->toggleMuteButton)})
        NVQTSafeConnect::SafeConnect(button, &QPushButton::clicked, this,
                                     &NVTSChannelCellAppIconView::handleAppIconOverviewClicked);
    // Without a file manager the path stays empty and loadNotRoutableApps returns at once.
    if (auto* files = NVTSConfigurationFileManager::sharedManager())
        m_appRoutingFilePath = NplFile_AddPathComponent(files->GetAppDataDirectoryPath(), names::kAppRoutingInfoFileName);
    loadNotRoutableApps();
    m_reloadRegistration = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        names::kReloadNotRoutableAppsNotification, [this](const NVTSNotificationUserInfo&) {
            // Load first: updateUI compares each program with this list when it rebuilds the
            // icons.
            loadNotRoutableApps();
            updateUI();
        });
}

NVTSChannelCellAppIconView::~NVTSChannelCellAppIconView()
{
    // The registered handler captures this view, so it has to be removed before the view is gone.
    NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(names::kReloadNotRoutableAppsNotification,
                                                                       m_reloadRegistration);
    // Cut before the observer is removed, so that a callback still under way in the manager's list
    // finds no view.
    m_observer->mView = nullptr;
    if (m_manager) {
        m_manager->removeSystemAudioObserver(m_observer);
        m_manager->removeConfigurationObserver(m_observer);
    }
    m_updateTimer->stop();
    // Only the struct is freed here; QWidget's destructor deletes the child widgets.
    delete m_form;
}

// Meant to be called once: setupUI creates a new tooltip and installs the filter each time. A null
// manager is accepted and then no changes are observed; a null group leaves the view without
// content.
void NVTSChannelCellAppIconView::initialise(NVTSInputChannelCell* cell, std::shared_ptr<NVTSInputConfigurationGroup> group,
                                            std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    m_cell = cell;
    m_group = std::move(group);
    m_manager = std::move(manager);
    if (m_manager) {
        m_manager->addSystemAudioObserver(m_observer);
        m_manager->addConfigurationObserver(m_observer);
    }
    setupUI();
}

void NVTSChannelCellAppIconView::setupUI()
{
    NVQTSafeConnect::SafeConnect(m_updateTimer, &QTimer::timeout, this, &NVTSChannelCellAppIconView::updateUI);
    // Has to come before the page updates below, which write into the tooltip's label.
    setupTooltip();
    // The view filters its own events, so a press on it and a press on the tooltip are handled at
    // the same place in eventFilter.
    installEventFilter(this);
    if (!m_group)
        return;
    // The choice made here lasts for microphones and external inputs; updateAppIconOverviewType
    // later switches only between the two program pages.
    if (m_group->GetIsTessaroMicrophoneGroup()) {
        updateCirroDeviceInputIcon();
    } else if (m_group->GetIsExternalDeviceGroup()) {
        updateExternalMicInputIcon();
    } else {
        setActiveAndInactiveAppIcons();
        if (getNumberOfApps() > 0)
            updateAppIcons();
        else
            updateNoAppIcons();
    }
}

void NVTSChannelCellAppIconView::setupTooltip()
{
    m_tooltip = new NVTSPopoverTooltip;
    // Passing the flags again keeps the tooltip a window of its own; setParent with the parent
    // alone would turn it into an ordinary child inside the view.
    m_tooltip->setParent(this, m_tooltip->windowFlags());
    m_tooltipLabel = new QLabel;
    m_tooltipLabel->setAlignment(Qt::AlignCenter);
    m_tooltipLabel->setFont(m_tooltipFont);
    m_tooltipLabel->setWordWrap(true);
    m_tooltipLabel->setMaximumWidth(275);
    // The label reads its text as markup, which the line breaks and bold names need. Any name from
    // outside must therefore be escaped first, as updateTooltipText does.
    m_tooltipLabel->setTextFormat(Qt::RichText);
    m_tooltip->setContentsWidget(m_tooltipLabel);
    m_tooltip->setAnchorPlacements({NQUPopup::Above});
    m_tooltip->setAllowChangePlacement(false);
    // Without tracking, moves arrive only while a button is held, and eventFilter could not tell
    // when the pointer leaves the icon under the tooltip.
    m_tooltip->setAttribute(Qt::WA_MouseTracking);
}

// Replaces the list only after the whole entry has been read. A missing file, broken JSON, a
// missing key or a wrong type keeps the previous list, while an empty array is valid and clears
// it.
void NVTSChannelCellAppIconView::loadNotRoutableApps()
{
    if (m_appRoutingFilePath.empty())
        return;
    std::ifstream file(m_appRoutingFilePath, std::ios::in | std::ios::binary);
    if (!file)
        return;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The last argument turns exceptions off; broken text gives a discarded value, tested next.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains(names::kNotRoutableAppsKey))
        return;
    const auto& entry = document[names::kNotRoutableAppsKey];
    if (!entry.is_object() || !entry.contains(names::kAppRoutingListKey))
        return;
    const auto& list = entry[names::kAppRoutingListKey];
    if (!list.is_array()) {
        NPL_WRN("the list of applications that cannot be routed is not a list; keeping the previous one");
        return;
    }
    // Collected apart from the member, so a bad entry halfway through does not leave a partly
    // filled list.
    std::vector<std::string> appNames;
    for (const auto& name : list) {
        if (!name.is_string()) {
            NPL_WRN("the list of applications that cannot be routed holds a non-text entry; keeping the previous one");
            return;
        }
        appNames.push_back(name.get<std::string>());
    }
    m_notRoutableApps = std::move(appNames);
}

void NVTSChannelCellAppIconView::startUpdateTimer()
{
    // A running timer is not restarted. A burst of ten changes gives one update, counted from the
    // first change, and a steady stream of them cannot put the update off.
    if (!m_updateTimer->isActive())
        m_updateTimer->start(m_updateDelay);
}

void NVTSChannelCellAppIconView::systemInputsChanged()
{
    startUpdateTimer();
}

void NVTSChannelCellAppIconView::systemOutputsChanged()
{
    startUpdateTimer();
}

void NVTSChannelCellAppIconView::didChangeInputIdentifierToNewIdentifier(const std::string&, const std::string&)
{
    // The identifiers are not needed, because the update reads the group's inputs afresh.
    startUpdateTimer();
}

void NVTSChannelCellAppIconView::hardwareDidChangeValueForUSBSetting(const std::string& inputID, const std::string&)
{
    if (!m_group || !m_group->GetIsTessaroMicrophoneGroup())
        return;
    // Other microphones report through the same observer, so only a change on this group's own
    // device redraws the toggle. The key is ignored: any setting change reads the mute state
    // again.
    const auto microphone = m_group->GetExclusiveCirroMicInput();
    if (microphone && microphone->GetIdentifier() == inputID)
        updateCirroDeviceInputIcon();
}

// Appends one entry per program to the active or inactive list. Both lists must be empty
// beforehand, which updateUI sees to. On an early return they stay as they are, so after
// updateUI's clearing the view shows the add page.
void NVTSChannelCellAppIconView::setActiveAndInactiveAppIcons()
{
    if (!m_group || !m_manager || !m_group->GetIsApplicationGroup())
        return;
    // The delegate is held weakly; the result is null if it has expired or is of another class.
    auto grouping = std::dynamic_pointer_cast<NVTSDeviceGroupingHelper>(m_manager->getDeviceGroupingDelegate().lock());
    if (!grouping) {
        NPL_WRN("no device-grouping helper; no application icons for <%s>", m_group->GetIdentifier().c_str());
        return;
    }
    for (const auto& inputs : grouping->GetGroupedConfigs(m_group->GetInputs())) {
        if (inputs.empty())
            continue;
        // The inputs of one inner list share an icon, and the first of them supplies its
        // identifier and name.
        const std::string identifier = inputs.front()->GetIdentifier();
        const std::string name = inputs.front()->GetName();
        AppIconInfo info;
        info.text = name;
        // Only for display: "player" is shown as "Player". The comparison below uses the name as
        // the input reports it.
        if (!info.text.empty() && info.text[0] >= 'a' && info.text[0] <= 'z')
            info.text[0] = char(info.text[0] - 'a' + 'A');
        const std::string lowered = Lowered(name);
        for (const auto& notRoutable : m_notRoutableApps)
            if (Lowered(notRoutable) == lowered)
                info.notRoutable = true;
        info.iconFound = NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier(identifier, QString::fromStdString(name),
                                                                              info.icon, 0, 0, false);
        if (info.notRoutable && !info.icon.isNull()) {
            // Brought to one size before marking, so that the dot, which is a share of the
            // picture's size, looks equally large on each icon.
            info.icon = info.icon.scaled(m_markedIconSize, m_markedIconSize, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
            drawYellowDot(info.icon);
        }
        info.available = grouping->IsGroupAvailable(inputs);
        if (info.available) {
            m_activeApps.push_back(std::move(info));
        } else {
            // The note goes into the tooltip's text; in the row the icon is dimmed instead.
            info.text += " " + Tr("(inactive)").toStdString();
            m_inactiveApps.push_back(std::move(info));
        }
    }
}

// Marks the top right corner with a yellow dot inside a transparent ring. For a 100 by 100 picture
// d is 20 and e is 13: the cut circle spans 40 from (66, -7), the dot spans 26 from (73, 0). Both
// centre on (86, 13), which leaves a gap of 7 around the dot.
void NVTSChannelCellAppIconView::drawYellowDot(QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    // The ring is cut out of the picture, which therefore needs an alpha channel.
    if (!pixmap.hasAlphaChannel())
        pixmap = QPixmap::fromImage(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                    Qt::NoOpaqueDetection);
    const QRect rect = pixmap.rect();
    const int d = int(std::min(rect.width(), rect.height()) * 0.4 * 0.5);
    const int e = int(d / 1.5);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setBrush(QBrush(Qt::yellow, Qt::SolidPattern));
    // In this mode the opaque brush erases what it covers; the next mode change is needed so that
    // the dot is painted and not cut out too.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawEllipse(QRect(rect.right() - e - d, rect.top() + e - d, 2 * d, 2 * d));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawEllipse(QRect(rect.right() - 2 * e, rect.top(), 2 * e, 2 * e));
}

// Returns a label without a parent; the row takes it over when it is added. A null picture gives
// an empty label of the same size, so the slots after it keep their places.
QLabel* NVTSChannelCellAppIconView::makeIconLabel(const QPixmap& pixmap)
{
    auto* label = new QLabel;
    label->setFixedSize(m_iconSize, m_iconSize);
    label->setAlignment(Qt::AlignCenter);
    // A QIcon shrinks a large picture but does not enlarge a small one, which stays centred at its
    // own size.
    if (!pixmap.isNull())
        label->setPixmap(QIcon(pixmap).pixmap(QSize(m_iconSize, m_iconSize), QIcon::Normal, QIcon::Off));
    return label;
}

// Empties the row, spacers included. Deleting a layout item does not delete its widget, so both
// are deleted here.
void NVTSChannelCellAppIconView::clearAppIconLayout()
{
    QHBoxLayout* row = m_form->appIconLayout;
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->removeEventFilter(this);
            // The tooltip code still uses this pointer after an update, and it would otherwise
            // point to a deleted label.
            if (widget == m_hoveredWidget)
                m_hoveredWidget = nullptr;
            delete widget;
        }
        delete item;
    }
}

// Rebuilds the whole row, centred between two expanding spacers. Active programs come first, then
// inactive ones, as getAppInfoForIconIndex orders them.
void NVTSChannelCellAppIconView::updateAppIcons()
{
    m_displayType = kAppIcons;
    m_form->stackedWidget->setCurrentWidget(m_form->appIconPage);
    clearAppIconLayout();
    QHBoxLayout* row = m_form->appIconLayout;
    row->setSpacing(8);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const int total = getNumberOfApps();
    for (int slot = 1; slot <= m_iconSlots; ++slot) {
        const int index = slot - 1;
        QLabel* label = nullptr;
        // The last slot becomes a "+n" badge only when the programs do not fit. With 5 slots and 8
        // programs, hidden is 4: the first four slots show programs 0 to 3 and "+4" stands for 4
        // to 7. With exactly 5 programs each gets its icon.
        if (slot == m_iconSlots && total > m_iconSlots) {
            const int hidden = total - m_iconSlots + 1;
            QPixmap badge = NVTSPaintingTools::RoundedRectWithTextForAppIcons(
                "+" + std::to_string(hidden),
                NQUStyleCore::instance()->variableColor(QStringLiteral("OS_COLOR_GENERAL_TEXT")), QColor(65, 65, 65));
            // A program behind the badge has no icon to carry its mark, so the badge carries the
            // dot for all of them.
            bool anyNotRoutable = false;
            for (int j = total - hidden; j < total; ++j)
                if (const AppIconInfo* info = getAppInfoForIconIndex(j); info && info->notRoutable)
                    anyNotRoutable = true;
            if (anyNotRoutable) {
                badge = badge.scaled(m_markedIconSize, m_markedIconSize);
                drawYellowDot(badge);
            }
            label = makeIconLabel(badge);
        } else if (const AppIconInfo* info = getAppInfoForIconIndex(index)) {
            label = makeIconLabel(info->icon);
            if (!info->available) {
                // The label takes ownership of the effect in setGraphicsEffect.
                auto* effect = new QGraphicsOpacityEffect(label);
                effect->setOpacity(0.5);
                label->setGraphicsEffect(effect);
            }
        } else {
            // Fewer programs than slots: the remaining slots are left out, not filled with blanks.
            break;
        }
        // Lets eventFilter see the pointer enter the icon.
        label->installEventFilter(this);
        row->addWidget(label);
    }
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Shows the add page and its tooltip text; enterEvent calls it again so that the text is right
// before the tooltip opens.
void NVTSChannelCellAppIconView::updateNoAppIcons()
{
    m_displayType = kNoApps;
    m_form->stackedWidget->setCurrentWidget(m_form->noAppIconPage);
    m_form->addAppButton->setImageName("AddAppsIcon");
    m_form->addAppButton->setCheckable(false);
    m_tooltipLabel->setText(Tr("Add Apps"));
}

// Draws the mute toggle from the group's current settings, which are the only source of the state.
// An unavailable microphone gets a disabled button with the muted picture but no red border, since
// the border follows the device's own setting.
void NVTSChannelCellAppIconView::updateCirroDeviceInputIcon()
{
    m_displayType = kMakerMicrophone;
    m_form->stackedWidget->setCurrentWidget(m_form->cirroDevicePage);
    NVTSImageButton* toggle = m_form->toggleMuteButton;
    toggle->setCheckable(true);
    toggle->setImageName("AppIconOverviewMic");
    toggle->setImageNameChecked("AppIconOverviewMicMuted");
    bool muted = false;
    if (m_group && m_group->GetIsAvailable()) {
        if (const auto settings = m_group->GetMicrophoneSettings()) {
            toggle->setEnabled(true);
            // Setting the check mark from code does not emit clicked, so this cannot start another
            // mute change.
            toggle->setChecked(settings->mMute);
            muted = settings->mMute;
        }
    } else {
        toggle->setEnabled(false);
        toggle->setChecked(true);
    }
    if (muted) {
        m_tooltipLabel->setText(Tr("Unmute"));
        m_form->cirroDevicePage->setStyleSheet(
            "background-color: rgb(30, 30, 30); border: 3px solid red; border-radius: 8px;");
    } else {
        m_tooltipLabel->setText(Tr("Mute"));
        m_form->cirroDevicePage->setStyleSheet("background-color: rgb(30, 30, 30);");
    }
    // The cell's effects button is refreshed along with the microphone's state.
    if (m_cell)
        m_cell->updateEffectsButton();
}

// Flips the mute flag and hands the settings to the manager under the group's identifier. Groups
// that are not microphones are left alone.
void NVTSChannelCellAppIconView::toggleCirroDeviceMutestate()
{
    if (!m_group || !m_group->GetIsTessaroMicrophoneGroup())
        return;
    const auto settings = m_group->GetMicrophoneSettings();
    dbgCheckAssertion(settings != nullptr, "toggleCirroDeviceMutestate", __FILE__, __LINE__);
    if (settings && m_manager) {
        settings->mMute = !settings->mMute;
        m_manager->SetMicrophoneSettingsForInputGroup(m_group->GetIdentifier(), settings);
    }
    // Redraws even when nothing was written. The click has already flipped the checkable button,
    // and this brings it back in line with the settings.
    updateCirroDeviceInputIcon();
}

void NVTSChannelCellAppIconView::updateExternalMicInputIcon()
{
    m_displayType = kExternalInput;
    m_form->stackedWidget->setCurrentWidget(m_form->hardwareInputPage);
    m_form->hardwareInputButton->setElidedText(Tr("External Input"));
    m_form->hardwareInputButton->setTextAlignment(Qt::AlignCenter);
}

// The order of steps matters: clear the lists, since filling appends, then fill them, then choose
// between the program pages by their count, then draw.
void NVTSChannelCellAppIconView::updateUI()
{
    m_activeApps.clear();
    m_inactiveApps.clear();
    setActiveAndInactiveAppIcons();
    updateAppIconOverviewType();
    switch (m_displayType) {
    case kAppIcons:
        updateAppIcons();
        break;
    case kNoApps:
        updateNoAppIcons();
        break;
    case kMakerMicrophone:
        updateCirroDeviceInputIcon();
        break;
    case kExternalInput:
        updateExternalMicInputIcon();
        break;
    }
    // The timer repeats by default, so stopping it here makes each start fire once. It also drops
    // a pending update that this one has already covered.
    m_updateTimer->stop();
    ++m_updateCount;
}

void NVTSChannelCellAppIconView::updateAppIconOverviewType()
{
    // These two kinds are settled by the group's type and do not depend on the number of programs.
    if (m_displayType == kMakerMicrophone || m_displayType == kExternalInput)
        return;
    m_displayType = getNumberOfApps() == 0 ? kNoApps : kAppIcons;
}

// Reached from the buttons' clicks and from presses on the view or tooltip.
void NVTSChannelCellAppIconView::handleAppIconOverviewClicked()
{
    if (m_displayType == kMakerMicrophone)
        toggleCirroDeviceMutestate();
    else if (m_cell)
        m_cell->showSettingsPopover(true);
}

int NVTSChannelCellAppIconView::getNumberOfApps() const
{
    return int(m_activeApps.size() + m_inactiveApps.size());
}

// Treats both lists as one sequence. With 3 active and 2 inactive programs, index 3 is the first
// inactive one and index 5 gives null. The pointer is valid only until the lists are next rebuilt.
const AppIconInfo* NVTSChannelCellAppIconView::getAppInfoForIconIndex(int index) const
{
    if (index < 0)
        return nullptr;
    if (size_t(index) < m_activeApps.size())
        return &m_activeApps[size_t(index)];
    const size_t inactive = size_t(index) - m_activeApps.size();
    return inactive < m_inactiveApps.size() ? &m_inactiveApps[inactive] : nullptr;
}

// Looks only at programs behind the badge, which starts at index m_iconSlots - 1. Inactive
// programs with an icon of their own do not count, as their icon shows it.
bool NVTSChannelCellAppIconView::existInvisibleInactiveApps() const
{
    const int total = getNumberOfApps();
    if (total <= m_iconSlots)
        return false;
    for (int j = m_iconSlots - 1; j < total; ++j)
        if (const AppIconInfo* info = getAppInfoForIconIndex(j); info && !info->available)
            return true;
    return false;
}

void NVTSChannelCellAppIconView::updateTooltipText(int iconIndex)
{
    const int total = getNumberOfApps();
    // Same condition and count as in updateAppIcons: 8 programs in 5 slots make index 4 say "4
    // other Apps".
    if (iconIndex == m_iconSlots - 1 && total > m_iconSlots) {
        QString text = Tr("%1 other Apps").arg(total - m_iconSlots + 1);
        if (existInvisibleInactiveApps())
            text += "<br>" + Tr("Some are unavailable");
        m_tooltipLabel->setText(text);
        return;
    }
    const AppIconInfo* info = getAppInfoForIconIndex(iconIndex);
    // An index without a program leaves the previous text in place.
    if (!info)
        return;
    // Every program chooses its own name: it is text, never markup.
    const QString name = QString::fromStdString(info->text).toHtmlEscaped();
    if (info->iconFound)
        m_tooltipLabel->setText(name);
    else
        m_tooltipLabel->setText("<b>" + name + "</b><br>" +
                                Tr("The icon for this application is currently not available."));
}

// Gives the widget's rectangle in the view's coordinates. A widget outside the view fails the
// assertion and gives an empty rectangle, which showTooltipPopover takes as nothing to show.
QRect NVTSChannelCellAppIconView::getLocalAnchorRectOfTooltipPopover(QWidget* widget) const
{
    if (widget == this)
        return rect();
    if (!widget || !isAncestorOf(widget)) {
        dbgCheckAssertion(false, "getLocalAnchorRectOfTooltipPopover", __FILE__, __LINE__);
        return QRect();
    }
    return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
}

void NVTSChannelCellAppIconView::showTooltipPopover(QWidget* widget)
{
    // With Control held the user is probably switching windows, and a tooltip would get in the
    // way.
    if (assumeWindowSwitchMode())
        return;
    const QRect anchor = getLocalAnchorRectOfTooltipPopover(widget);
    if (anchor.isEmpty())
        return;
    // The middle of the upper edge: a left of 10 and a width of 20 give x = 21.
    const QPoint point(anchor.left() + anchor.width() / 2 + 1, anchor.top());
    // If that point is clipped, for example scrolled out of sight, no tooltip opens.
    if (visibleRegion().contains(point))
        m_tooltip->present(mapToGlobal(point));
}

// Watches events for the view, its icon labels and the open tooltip. It consumes none of them;
// each goes on to its receiver.
bool NVTSChannelCellAppIconView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // An icon label ignores a press, which then travels up to the view and arrives here. The
        // tooltip is a separate window, so its presses do not travel up and are tested for
        // directly.
        if (watched == this || watched == m_tooltip)
            handleAppIconOverviewClicked();
        break;
    case QEvent::Enter: {
        // The labels are added in slot order, so a label's position among the page's children is
        // its icon index. Anything that is not a label casts to null, which gives -1.
        const auto labels = m_form->appIconPage->findChildren<QLabel*>();
        const int index = int(labels.indexOf(qobject_cast<QLabel*>(watched)));
        if (index >= 0) {
            m_hoveredWidget = labels[index];
            updateTooltipText(index);
            showTooltipPopover(m_hoveredWidget);
            // Qt keeps one entry per filter object, so installing it on each hover does not double
            // the calls.
            m_tooltip->installEventFilter(this);
        }
        break;
    }
    case QEvent::MouseMove:
        if (watched == m_tooltip) {
            if (!m_hoveredWidget) {
                dbgCheckAssertion(false, "eventFilter", __FILE__, __LINE__);
                break;
            }
            // The pointer is over the tooltip, so its global position is brought into the view's
            // coordinates to compare it with the hovered part. Once it is outside that part, the
            // tooltip closes.
            const QPoint cursor = mapFromGlobal(QCursor::pos());
            if (!getLocalAnchorRectOfTooltipPopover(m_hoveredWidget).contains(cursor)) {
                m_tooltip->removeEventFilter(this);
                m_tooltip->close();
                m_hoveredWidget = nullptr;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Serves the pages whose tooltip belongs to the whole view. Their state is refreshed first so that
// the tooltip's text is current; program icons have a tooltip each, through eventFilter.
void NVTSChannelCellAppIconView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_displayType == kNoApps)
        updateNoAppIcons();
    else if (m_displayType == kMakerMicrophone)
        updateCirroDeviceInputIcon();
    else
        return;
    m_hoveredWidget = this;
    showTooltipPopover(this);
    m_tooltip->installEventFilter(this);
}

void NVTSChannelCellAppIconView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Brings a view up to date that was hidden while things changed. Before initialise there is no
    // group and no tooltip label for an update to write to.
    if (m_group)
        updateUI();
}

void NVTSChannelCellAppIconView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_group)
        updateUI();
}

// Each update that shows icons deletes the labels in this row, so callers must not keep pointers
// to them.
QHBoxLayout* NVTSChannelCellAppIconView::appIconLayout() const
{
    return m_form->appIconLayout;
}

NVTSImageButton* NVTSChannelCellAppIconView::toggleMuteButton() const
{
    return m_form->toggleMuteButton;
}

NVTSImageButton* NVTSChannelCellAppIconView::addAppButton() const
{
    return m_form->addAppButton;
}

NVTSIconAndTextButton* NVTSChannelCellAppIconView::hardwareInputButton() const
{
    return m_form->hardwareInputButton;
}

QStackedWidget* NVTSChannelCellAppIconView::stackedWidget() const
{
    return m_form->stackedWidget;
}
