/*
 * Builds the preferences page and ties its controls to the stored preferences, the engine
 * configuration, the login item and the update manager. The constructor fixes the order: setupForm
 * creates the widgets, two of the three tabs are taken out, updateUI loads the current state, and
 * setupConnections attaches the handlers last. From then on a handler passes its change on at
 * once, without an apply step. The tabs taken out keep their widgets, which the other methods go
 * on using.
 */
#include "app/views/NVTSPreferenceViewController.h"

#include "app/controller/NVTSApplicationInformation.h"
#include "app/controller/NVTSLaunchAgentManager.h"
#include "app/controller/NVTSPreferences.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/views/NVTSPreferencesVSTPathsSectionView.h"
#include "app/views/NVTSWidgetInTab.h"
#include "app/widgets/NVTSClipboardLabel.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSLineEdit.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "devices/NVTSApplicationBundle.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/RadioButton.h"
#include "style/widgets/TabWidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cassert>

NPL_DBG_MODULE("NVTSPreferenceViewController");

namespace {

// Buffer lengths in milliseconds, as exchanged with the configuration manager. They tie the radio
// buttons to sizes in both directions: setupBufferRadioButtons goes from size to button,
// bufferRadioButtonChanged from button to size.
constexpr int kSmallBuffer = 20;
constexpr int kMediumBuffer = 30;
constexpr int kLargeBuffer = 60;

// Looks texts up under one fixed context. A source text that is edited here no longer matches its
// translation and appears as written.
QString PreferenceViewTr(const char* text) { return QCoreApplication::translate("PreferenceView", text); }

// Qt::PartiallyChecked counts as not checked.
bool Checked(int state) { return state == Qt::Checked; }

}  // namespace

// Plain pointers to the widgets that setupForm creates, null until it has run. Form deletes none
// of them: they go with their parent widgets, and the destructor takes care of a removed page that
// has no parent.
struct NVTSPreferenceViewController::Form {
    QGridLayout* gridLayout = nullptr;
    NQUTabWidget* tabWidget = nullptr;
    // General
    NVTSWidgetInTab* generalTab = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* versionTitleLabel = nullptr;
    QLabel* labelSoftwareVersion = nullptr;
    NVTSClipboardLabel* softwareVersionClipboardLabel = nullptr;
    NVTSIconAndTextButton* buttonCheckUpdates = nullptr;
    NQUCheckBox* checkForUpdatesCheckbox = nullptr;
    QLabel* checkForUpdatesLabel = nullptr;
    NQUCheckBox* openAutomaticallyCheckbox = nullptr;
    QLabel* openAutomaticallyLabel = nullptr;
    NQUCheckBox* switchToDefaultOutputCheckbox = nullptr;
    QLabel* switchToDefaultOutputLabel = nullptr;
    QLabel* copyrightLabel = nullptr;
    NVTSIconAndTextButton* buttonCopyright = nullptr;
    QFrame* separatorLine = nullptr;
    QLabel* poweredByQtLabel = nullptr;
    // Audio Effects (removed from the tabs)
    NVTSWidgetInTab* audioEffectsTab = nullptr;
    NVTSLineEdit* vst3AudioPluginFolderTextField = nullptr;
    NVTSLineEdit* vst2AudioPluginFolderTextField = nullptr;
    NVTSIconAndTextButton* chooseVST2AudioPluginFolderButton = nullptr;
    NVTSIconAndTextButton* rescanAudioPluginsButton = nullptr;
    NVTSIconAndTextButton* showScannedAudioPluginsButton = nullptr;
    NQUCheckBox* audioEffectsAutoScaleWindowsCheckBox = nullptr;
    NQUCheckBox* audioEffectsInformNewPluginsCheckBox = nullptr;
    // Advanced (removed from the tabs)
    NVTSWidgetInTab* advancedTab = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* bufferLabel = nullptr;
    NQURadioButton* smallBufferRadioButton = nullptr;
    NQURadioButton* mediumBufferRadioButton = nullptr;
    NQURadioButton* largeBufferRadioButton = nullptr;
    QLabel* restartWarningIconLabel = nullptr;
    QLabel* restartWarningLabel = nullptr;
    NVTSIconAndTextButton* restartNowButton = nullptr;
};

namespace {

// Returns its argument, so that a widget or layout can be created, named and stored in one
// expression. The object names can be matched by style sheets and findChild, so renaming one may
// have effects elsewhere.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A check box followed by its wrapping text, as one row.
QHBoxLayout* CheckRow(const char* layoutName, NQUCheckBox*& box, const char* boxName, QLabel*& label,
                      const char* labelName, const QString& text) {
    // The box and label are handed back through the pointer references. They have no parent at
    // this point and get one when the row is added to a grid that is installed on a page.
    auto* row = Named(new QHBoxLayout(), layoutName);
    box = Named(new NQUCheckBox(), boxName);
    label = Named(new QLabel(text), labelName);
    label->setWordWrap(true);
    row->addWidget(box);
    // The stretch of 1 gives the spare width to the text, while the box keeps its own size.
    row->addWidget(label, 1);
    return row;
}

}  // namespace

NVTSPreferenceViewController::NVTSPreferenceViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                           QObject* parent)
    : QObject(parent), mForm(std::make_unique<Form>()), mManager(std::move(manager)) {
    // Remembers the size in force at construction, against which updateRestartWarning compares
    // later choices; -1 means there is no manager. The member is read because the parameter has
    // already been moved from.
    mOutputBufferSizeMSec = mManager ? int(mManager->getOutputBufferSizeMSec()) : -1;
    // Has no parent, so the destructor deletes it.
    mContent = new QWidget(nullptr);
    mContent->setProperty("nqss-override", QStringLiteral("NVTSPreferenceWindow"));
    setupForm();
    // Each index is looked up right before its removal, because removing a tab shifts those behind
    // it: Advanced sits at 2 at first and at 1 once Audio Effects is gone. removeTab does not
    // delete the page, so the form's pointers to its widgets stay usable.
    mForm->tabWidget->removeTab(mForm->tabWidget->indexOf(mForm->audioEffectsTab));
    mForm->tabWidget->removeTab(mForm->tabWidget->indexOf(mForm->advancedTab));
    setupButtons();
    // Runs before setupConnections, so loading the first state calls none of the handlers.
    updateUI();
    setupConnections();
    mForm->vst2AudioPluginFolderTextField->installEventFilter(this);
}

NVTSPreferenceViewController::~NVTSPreferenceViewController() {
    // Comes first, while the field still exists: it is a descendant of the Audio Effects page,
    // which may be deleted next. The form's pointers are plain ones, so the widgets must still be
    // alive when the controller is destroyed.
    if (mForm->vst2AudioPluginFolderTextField) mForm->vst2AudioPluginFolderTextField->removeEventFilter(this);
    // The removed pages have no parent once out of the tabs.
    if (mForm->audioEffectsTab && !mForm->audioEffectsTab->parent()) delete mForm->audioEffectsTab;
    // A page that still has a parent is left to that parent; deleting it here as well as through
    // mContent must be avoided.
    if (mForm->advancedTab && !mForm->advancedTab->parent()) delete mForm->advancedTab;
    // Last, because it takes all widgets still below it along, and the checks above read from the
    // pages.
    delete mContent;
}

// Creates the widgets and layouts only; states are loaded in updateUI and signals connected in
// setupConnections. Most widgets are created without a parent and receive one when they are added
// to a layout installed on a page, so a widget that is created but never added would leak.
void NVTSPreferenceViewController::setupForm() {
    Form& f = *mForm;
    QWidget* view = mContent;
    view->setObjectName("PreferenceView");
    view->setWindowTitle(PreferenceViewTr("Preferences"));
    view->resize(520, 320);
    view->setMinimumSize(520, 320);
    view->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    f.gridLayout = Named(new QGridLayout(view), "gridLayout");
    // Ties the minimum size of the view to what its contents need, so that longer translated texts
    // still fit at the smallest size.
    f.gridLayout->setSizeConstraint(QLayout::SetMinimumSize);
    f.gridLayout->setVerticalSpacing(12);
    f.gridLayout->setContentsMargins(0, 0, 0, 0);
    f.tabWidget = Named(new NQUTabWidget(view), "tabWidget");
    f.gridLayout->addWidget(f.tabWidget, 0, 0);

    // General
    f.generalTab = Named(new NVTSWidgetInTab(), "generalTab");
    // Column 0 holds titles and column 1 the values and controls; setupTabLayouts sets their
    // widths later. Rows 5 and 6 stay empty, and the items from row 7 down span both columns so
    // that they are centred on the whole page.
    f.gridLayout_2 = Named(new QGridLayout(f.generalTab), "gridLayout_2");
    f.gridLayout_2->setVerticalSpacing(12);
    f.versionTitleLabel = Named(new QLabel(PreferenceViewTr("Software Version:")), "versionTitleLabel");
    f.versionTitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.gridLayout_2->addWidget(f.versionTitleLabel, 0, 0);
    f.labelSoftwareVersion = Named(new QLabel(QStringLiteral("1.0")), "labelSoftwareVersion");
    f.gridLayout_2->addWidget(f.labelSoftwareVersion, 0, 1);
    f.softwareVersionClipboardLabel = Named(new NVTSClipboardLabel(), "softwareVersionClipboardLabel");
    f.gridLayout_2->addWidget(f.softwareVersionClipboardLabel, 0, 1);
    f.buttonCheckUpdates = Named(new NVTSIconAndTextButton(PreferenceViewTr("Check for updates…")), "buttonCheckUpdates");
    // With an alignment the button keeps its preferred width; without one it would fill the cell.
    f.gridLayout_2->addWidget(f.buttonCheckUpdates, 1, 1, Qt::AlignLeft);
    f.gridLayout_2->addLayout(CheckRow("checkForUpdatesLayout", f.checkForUpdatesCheckbox, "checkForUpdatesCheckbox",
                                       f.checkForUpdatesLabel, "checkForUpdatesLabel",
                                       PreferenceViewTr("Automatically check for updates")),
                              2, 1);
    f.gridLayout_2->addLayout(CheckRow("openAutomaticallyLayout", f.openAutomaticallyCheckbox,
                                       "openAutomaticallyCheckbox", f.openAutomaticallyLabel,
                                       "openAutomaticallyLabel", PreferenceViewTr("Open automatically at login")),
                              3, 1);
    f.gridLayout_2->addLayout(CheckRow("switchToDefaultOutputLayout", f.switchToDefaultOutputCheckbox,
                                       "switchToDefaultOutputCheckbox", f.switchToDefaultOutputLabel,
                                       "switchToDefaultOutputLabel", PreferenceViewTr("Use default output if device is unavailable")),
                              4, 1);
    f.copyrightLabel = Named(new QLabel(), "copyrightLabel");
    f.copyrightLabel->setAlignment(Qt::AlignCenter);
    f.gridLayout_2->addWidget(f.copyrightLabel, 7, 0, 1, 2);
    f.buttonCopyright = Named(new NVTSIconAndTextButton(PreferenceViewTr("More…")), "buttonCopyright");
    // Keeps a surrounding QDialog from choosing this button as the one that Enter presses.
    f.buttonCopyright->setAutoDefault(false);
    f.gridLayout_2->addWidget(f.buttonCopyright, 8, 0, 1, 2, Qt::AlignHCenter);
    f.separatorLine = Named(new QFrame(), "separatorLine");
    f.separatorLine->setFrameShape(QFrame::HLine);
    f.separatorLine->setFrameShadow(QFrame::Plain);
    // Grows sideways only, so that the line does not take up spare height.
    f.separatorLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    f.gridLayout_2->addWidget(f.separatorLine, 9, 0, 1, 2);
    f.poweredByQtLabel = Named(new QLabel(PreferenceViewTr("Tessaro is powered by Qt.")), "poweredByQtLabel");
    f.poweredByQtLabel->setAlignment(Qt::AlignCenter);
    f.gridLayout_2->addWidget(f.poweredByQtLabel, 10, 0, 1, 2);
    // The first page added has index 0, the one updateUI selects.
    f.tabWidget->addTab(f.generalTab, PreferenceViewTr("General"));

    // Audio Effects
    f.audioEffectsTab = Named(new NVTSWidgetInTab(), "audioEffectsTab");
    auto* effects = Named(new QVBoxLayout(f.audioEffectsTab), "audioEffectsVerticalLayout");
    effects->setSpacing(15);
    // The bottom margin is read back and passed in again, so it keeps the style's value while the
    // other three become 20. The grids below keep single margins in the same way.
    effects->setContentsMargins(20, 20, 20, effects->contentsMargins().bottom());
    auto* folders = Named(new NVTSPreferencesVSTPathsSectionView(), "audioEffectsPluginFolderWidget");
    auto* folderGrid = Named(new QGridLayout(folders), "audioEffectsPluginFolderLayout");
    folderGrid->setVerticalSpacing(15);
    folderGrid->setContentsMargins(folderGrid->contentsMargins().left(), 20, 20, 20);
    folderGrid->setColumnMinimumWidth(0, 55);
    auto* vst3Label = Named(new NVTSLabel(PreferenceViewTr("VST3 Folder:")), "vst3AudioPluginFolderLabel");
    vst3Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folderGrid->addWidget(vst3Label, 0, 0);
    f.vst3AudioPluginFolderTextField = Named(new NVTSLineEdit(), "vst3AudioPluginFolderTextField");
    // Read-only stops typing but not setText, so the text of both folder fields can change only
    // from code.
    f.vst3AudioPluginFolderTextField->setReadOnly(true);
    f.vst3AudioPluginFolderTextField->setText(PreferenceViewTr("[System VST3 Path]"));
    folderGrid->addWidget(f.vst3AudioPluginFolderTextField, 0, 1);
    auto* vst2Label = Named(new NVTSLabel(PreferenceViewTr("VST2 Folder:")), "vst2AudioPluginFolderLabel");
    vst2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folderGrid->addWidget(vst2Label, 1, 0);
    f.vst2AudioPluginFolderTextField = Named(new NVTSLineEdit(), "vst2AudioPluginFolderTextField");
    f.vst2AudioPluginFolderTextField->setReadOnly(true);
    folderGrid->addWidget(f.vst2AudioPluginFolderTextField, 1, 1);
    f.chooseVST2AudioPluginFolderButton =
        Named(new NVTSIconAndTextButton(PreferenceViewTr("…")), "chooseVST2AudioPluginFolderButton");
    f.chooseVST2AudioPluginFolderButton->setFixedWidth(30);
    folderGrid->addWidget(f.chooseVST2AudioPluginFolderButton, 1, 2);
    effects->addWidget(folders);
    auto* bottom = Named(new QWidget(), "audioEffectsBottomWidget");
    auto* bottomGrid = Named(new QGridLayout(bottom), "audioEffectsBottomLayout");
    bottomGrid->setVerticalSpacing(15);
    bottomGrid->setContentsMargins(bottomGrid->contentsMargins().left(), 0, bottomGrid->contentsMargins().right(),
                                   bottomGrid->contentsMargins().bottom());
    // The same minimum of 55 as in the folder grid, with an empty label as the column's content,
    // indents the buttons below the folder fields.
    bottomGrid->setColumnMinimumWidth(0, 55);
    bottomGrid->addWidget(Named(new QLabel(), "audioEffectsIndentationLabel"), 0, 0);
    f.rescanAudioPluginsButton = Named(new NVTSIconAndTextButton(PreferenceViewTr("Scan Folders")), "rescanAudioPluginsButton");
    bottomGrid->addWidget(f.rescanAudioPluginsButton, 0, 1);
    f.showScannedAudioPluginsButton =
        Named(new NVTSIconAndTextButton(PreferenceViewTr("Show Plugins")), "showScannedAudioPluginsButton");
    bottomGrid->addWidget(f.showScannedAudioPluginsButton, 1, 1);
    f.audioEffectsAutoScaleWindowsCheckBox =
        Named(new NQUCheckBox(PreferenceViewTr("Auto-Scale Plugin Windows")), "audioEffectsAutoScaleWindowsCheckBox");
    bottomGrid->addWidget(f.audioEffectsAutoScaleWindowsCheckBox, 2, 1, 1, 2);
    f.audioEffectsInformNewPluginsCheckBox =
        Named(new NQUCheckBox(PreferenceViewTr("Inform On New Plugins")), "audioEffectsInformNewPluginsCheckBox");
    // Only a starting value: updateUI replaces it with the stored preference before the
    // constructor ends.
    f.audioEffectsInformNewPluginsCheckBox->setChecked(true);
    bottomGrid->addWidget(f.audioEffectsInformNewPluginsCheckBox, 3, 1);
    // Takes the spare width in column 2, so that the buttons in column 1 are not stretched across
    // the page.
    bottomGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    effects->addWidget(bottom);
    // Takes the spare height, which keeps both groups at the top of the page.
    effects->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    f.tabWidget->addTab(f.audioEffectsTab, PreferenceViewTr("Audio Effects"));

    // Advanced
    f.advancedTab = Named(new NVTSWidgetInTab(), "advancedTab");
    f.gridLayout_3 = Named(new QGridLayout(f.advancedTab), "gridLayout_3");
    f.gridLayout_3->setVerticalSpacing(12);
    // This spacer in row 0 and the one in row 11 share the spare height, so the buffer row between
    // them floats in the middle and the restart warning stays at the bottom.
    f.gridLayout_3->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    auto* buffers = Named(new QGridLayout(), "gridLayout_4");
    buffers->setHorizontalSpacing(8);
    buffers->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    // Sits in the nested grid, yet its width also counts for column 0 of both pages, see
    // setupTabLayouts.
    f.bufferLabel = Named(new QLabel(PreferenceViewTr("Input and Output Buffer:")), "bufferLabel");
    f.bufferLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.bufferLabel->setAlignment(Qt::AlignCenter);
    f.bufferLabel->setMargin(0);
    buffers->addWidget(f.bufferLabel, 0, 1);
    // The three radio buttons exclude each other only because they end up with the same parent
    // widget, which is Qt's auto-exclusive rule; there is no QButtonGroup. Another radio button
    // placed directly on this page would join the group.
    f.smallBufferRadioButton = Named(new NQURadioButton(PreferenceViewTr("Small")), "smallBufferRadioButton");
    buffers->addWidget(f.smallBufferRadioButton, 0, 2);
    f.mediumBufferRadioButton = Named(new NQURadioButton(PreferenceViewTr("Medium")), "mediumBufferRadioButton");
    f.mediumBufferRadioButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    buffers->addWidget(f.mediumBufferRadioButton, 0, 3);
    f.largeBufferRadioButton = Named(new NQURadioButton(PreferenceViewTr("Large")), "largeBufferRadioButton");
    buffers->addWidget(f.largeBufferRadioButton, 0, 4);
    buffers->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5);
    f.gridLayout_3->addLayout(buffers, 10, 0, 1, 2);
    f.gridLayout_3->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 11, 0);
    auto* warning = Named(new QHBoxLayout(), "horizontalLayout");
    warning->setSpacing(6);
    warning->setContentsMargins(warning->contentsMargins().left(), 0, warning->contentsMargins().right(),
                                warning->contentsMargins().bottom());
    warning->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.restartWarningIconLabel = Named(new QLabel(), "restartWarningIconLabel");
    f.restartWarningIconLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    f.restartWarningIconLabel->setMinimumSize(24, 24);
    // Scales the pixmap to the label, so the icon fills the 24 by 24 square whatever its own size.
    // The pixmap itself is set in updateRestartWarning.
    f.restartWarningIconLabel->setScaledContents(true);
    f.restartWarningIconLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    warning->addWidget(f.restartWarningIconLabel);
    f.restartWarningLabel = Named(new QLabel(PreferenceViewTr("Restart Tessaro to apply these changes.")), "restartWarningLabel");
    f.restartWarningLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    warning->addWidget(f.restartWarningLabel, 1);
    f.gridLayout_3->addLayout(warning, 12, 0, 1, 2);
    f.restartNowButton = Named(new NVTSIconAndTextButton(PreferenceViewTr("Restart now")), "restartNowButton");
    f.gridLayout_3->addWidget(f.restartNowButton, 13, 1, Qt::AlignRight);
    f.tabWidget->addTab(f.advancedTab, PreferenceViewTr("Advanced"));
}

// Needs setupForm to have run, since the pointers are used unchecked. Buttons on the removed pages
// are styled too, as they still exist.
void NVTSPreferenceViewController::setupButtons() {
    for (NVTSIconAndTextButton* button :
         {mForm->buttonCheckUpdates, mForm->buttonCopyright, mForm->chooseVST2AudioPluginFolderButton,
          mForm->rescanAudioPluginsButton, mForm->showScannedAudioPluginsButton, mForm->restartNowButton}) {
        button->setTextAlignment(Qt::AlignCenter);
        button->showBackground(true);
    }
}

// Called once, from the constructor. Unlike the overlays' connections, these do not ask for
// Qt::UniqueConnection.
void NVTSPreferenceViewController::setupConnections() {
    Form& f = *mForm;
    NVQTSafeConnect::SafeConnect(f.buttonCheckUpdates, &QAbstractButton::clicked, this,
                                 &NVTSPreferenceViewController::checkForUpdatesClicked);
    NVQTSafeConnect::SafeConnect(f.buttonCopyright, &QAbstractButton::clicked, this,
                                 &NVTSPreferenceViewController::copyrightInfoClicked);
    // stateChanged also fires when code changes a box, not just on a click, which is why updateUI
    // has to block the signals of the connected boxes.
    NVQTSafeConnect::SafeConnect(f.checkForUpdatesCheckbox, &QCheckBox::stateChanged, this,
                                 &NVTSPreferenceViewController::checkForUpdatesChanged);
    NVQTSafeConnect::SafeConnect(f.openAutomaticallyCheckbox, &QCheckBox::stateChanged, this,
                                 &NVTSPreferenceViewController::openAutomaticallyAtLoginChanged);
    NVQTSafeConnect::SafeConnect(f.switchToDefaultOutputCheckbox, &QCheckBox::stateChanged, this,
                                 &NVTSPreferenceViewController::switchToDefaultOutputChanged);
    // clicked reports the user's choice only. toggled would also fire for setChecked, and for the
    // button that loses its mark.
    for (NQURadioButton* button : {f.smallBufferRadioButton, f.mediumBufferRadioButton, f.largeBufferRadioButton})
        NVQTSafeConnect::SafeConnect(button, &QAbstractButton::clicked, this,
                                     &NVTSPreferenceViewController::bufferRadioButtonChanged);
}

// Returns the state to show in the check box and, on the way, brings the login item into line with
// the preference. Since updateUI calls it, a mere refresh of the page can install or remove the
// login item.
bool NVTSPreferenceViewController::openAutomatically() {
    NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    // Never chosen where the default is off (a build tree): the login item is left as found,
    // neither added nor taken from the installed program that may own it.
    if (preferences && !preferences->autoOpenAtLoginChosen() && !preferences->autoOpenAtLoginByDefault())
        return NVTSLaunchAgentManager::launchAgentInstallationValid();
    // Without a preferences object the item is wanted.
    const bool wanted = preferences ? preferences->autoOpenAtLogin() : true;
    // An item that is present but not valid is handled as well: wanted and installed are both
    // true, the first test finds no difference, and the failed validity test leads to
    // validateInstalled(true).
    if (wanted != NVTSLaunchAgentManager::isLaunchAgentInstalled() ||
        !NVTSLaunchAgentManager::launchAgentInstallationValid())
        NVTSLaunchAgentManager::validateInstalled(wanted);
    return wanted;
}

// Takes the same path as a click on the box but does not move the box itself; that happens at the
// next updateUI.
void NVTSPreferenceViewController::setOpenAutomatically(bool on) {
    openAutomaticallyAtLoginChanged(on ? Qt::Checked : Qt::Unchecked);
}

// May be called again at any time to reload the page. It also returns to the first tab.
void NVTSPreferenceViewController::updateUI() {
    Form& f = *mForm;
    NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    // Refreshing the boxes must not write back through their handlers.
    const QSignalBlocker b1(f.checkForUpdatesCheckbox), b2(f.openAutomaticallyCheckbox),
        b3(f.switchToDefaultOutputCheckbox), b4(f.audioEffectsInformNewPluginsCheckBox);
    // The preference stores "disabled", so it is inverted for the box. Without a preferences
    // object this box and the one for new plug-ins show as checked, the default-output box as
    // unchecked.
    f.checkForUpdatesCheckbox->setChecked(!(preferences && preferences->IsBackgroundCheckForUpdatesDisabled()));
    f.openAutomaticallyCheckbox->setChecked(openAutomatically());
    f.switchToDefaultOutputCheckbox->setChecked(preferences && preferences->getAutoSwitchLocalOutputToDefault());
    // Qt hides the bar while there are fewer than two tabs. With only General left, the page shows
    // no tabs.
    f.tabWidget->tabBar()->setAutoHide(true);
    f.tabWidget->setCurrentIndex(0);
    f.audioEffectsInformNewPluginsCheckBox->setChecked(!(preferences && preferences->dontShowAlertOnAutoScanPlugins()));
    f.copyrightLabel->setText(QString::fromStdString(NVTSApplicationInformation::GetApplicationCopyrightString()));
    f.softwareVersionClipboardLabel->setText(
        QString::fromStdString(NVQTApplicationInformation::GetApplicationVersionString(false)));
    setupBufferRadioButtons();
    setupTabLayouts();
    updateRestartWarning();
}

// Gives the first column of both pages one common width, so that they line up: the widest label
// that is not hidden, but at least 160. Preferred widths of 130 and 210 give 210; 130 and 150 give
// 160.
void NVTSPreferenceViewController::setupTabLayouts() {
    int width = 160;
    for (QLabel* label : {mForm->versionTitleLabel, mForm->bufferLabel}) {
        if (label->isHidden()) continue;
        label->setMinimumHeight(26);
        const QSize hint = label->sizeHint();
        if (hint.isValid()) width = std::max(width, hint.width());
    }
    for (QGridLayout* grid : {mForm->gridLayout_2, mForm->gridLayout_3}) {
        grid->setColumnMinimumWidth(0, width);
        // Column 1 takes the spare width, so column 0 stays at the width just set.
        grid->setColumnStretch(1, 1);
    }
}

// Marks the button that matches the manager's output size: 30 checks Medium, and the
// auto-exclusive rule clears the other two.
void NVTSPreferenceViewController::setupBufferRadioButtons() {
    const int size = mManager ? int(mManager->getOutputBufferSizeMSec()) : -1;
    // Without a manager the size is -1 and the buttons stay as they are. A size of 0 goes on to
    // the default case.
    if (size < 0) return;
    Form& f = *mForm;
    const QSignalBlocker b1(f.smallBufferRadioButton), b2(f.mediumBufferRadioButton), b3(f.largeBufferRadioButton);
    switch (size) {
    case kSmallBuffer: f.smallBufferRadioButton->setChecked(true); break;
    case kMediumBuffer: f.mediumBufferRadioButton->setChecked(true); break;
    case kLargeBuffer: f.largeBufferRadioButton->setChecked(true); break;
    default:
        NPL_DBG("Unexpected buffer size %d ms", size);
        for (QRadioButton* button : {static_cast<QRadioButton*>(f.smallBufferRadioButton),
                                     static_cast<QRadioButton*>(f.mediumBufferRadioButton),
                                     static_cast<QRadioButton*>(f.largeBufferRadioButton)}) {
            // Qt refuses to uncheck the checked button of an auto-exclusive group. Exclusivity is
            // therefore lifted for each button, the mark removed and exclusivity restored, so that
            // a size such as 40 leaves all three clear.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        break;
    }
}

void NVTSPreferenceViewController::updateRestartWarning() {
    Form& f = *mForm;
    NVTSWidget::setPixmapOnLabelPreservingColor(f.restartWarningIconLabel, QStringLiteral("channelWarning"),
                                                QSize(24, 24));
    f.restartWarningIconLabel->setFixedSize(24, 24);
    // Hidden only when a positive starting size still equals the current one. Starting at 30,
    // choosing Large gives 60 and shows the warning; going back to Medium hides it again. Without
    // a manager, or with a starting size of 0, the warning is shown.
    const bool hide = mOutputBufferSizeMSec > 0 && mManager &&
                      mOutputBufferSizeMSec == int(mManager->getOutputBufferSizeMSec());
    f.restartWarningIconLabel->setHidden(hide);
    f.restartWarningLabel->setHidden(hide);
    f.restartNowButton->setHidden(true);
}

// Serves all three radio buttons and tells them apart by sender(), which is set only while a
// signal is being delivered. A direct call would find no sender and end in the error branch with
// nothing changed.
void NVTSPreferenceViewController::bufferRadioButtonChanged(bool inValue) {
    if (!inValue) return;
    const QObject* source = sender();
    int size = 0;
    if (source == mForm->smallBufferRadioButton) size = kSmallBuffer;
    else if (source == mForm->mediumBufferRadioButton) size = kMediumBuffer;
    else if (source == mForm->largeBufferRadioButton) size = kLargeBuffer;
    else {
        NPL_ERR("Invalid buffer size sender %p", static_cast<const void*>(source));
        return;
    }
    if (mManager) {
        // Input and output get the same size, so it is enough for updateRestartWarning to compare
        // the output.
        mManager->setInputBufferSizeMSec(unsigned(size));
        mManager->setOutputBufferSizeMSec(unsigned(size));
    }
    // Has to follow the two setters, because it reads the new size back from the manager.
    updateRestartWarning();
}

void NVTSPreferenceViewController::checkForUpdatesClicked() {
    // Resets the stored skip version before the manual check begins, so that the check does not
    // run against the old one. The check is made even without a preferences object.
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance()) preferences->SetSkipVersion("");
    NVTSUpdateManager::GetInstance()->onCheckForUpdate(NVQTSWUpdateManager::Manual);
}

void NVTSPreferenceViewController::checkForUpdatesChanged(int inState) {
    NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    // The box says "check" and the preference says "disabled", so unchecked is stored as true.
    if (preferences) preferences->SetBackgroundCheckForUpdatesDisabled(inState == Qt::Unchecked);
    // Switching the box on also schedules a check instead of merely storing the choice. Test mode
    // suppresses the scheduling but not the stored preference.
    if (inState == Qt::Checked && !(preferences && preferences->isInTestMode()))
        NVTSUpdateManager::GetInstance()->scheduleDelayedCheck(NVQTSWUpdateManager::Background, 1);
}

// Repeating a choice already made changes nothing: if "on" was chosen and is stored, another "on"
// touches neither the login item nor the preference. Without a preferences object the call has no
// effect.
void NVTSPreferenceViewController::openAutomaticallyAtLoginChanged(int inState) {
    NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    const bool checked = Checked(inState);
    // A first choice is always carried out: the box may show an entry the default did not make.
    if (preferences && (checked != preferences->autoOpenAtLogin() || !preferences->autoOpenAtLoginChosen())) {
        NVTSLaunchAgentManager::validateInstalled(checked);
        preferences->setAutoOpenAtLogin(checked);
    }
}

// Stores the value that updateUI reads back; without a preferences object the change is dropped.
void NVTSPreferenceViewController::switchToDefaultOutputChanged(int inState) {
    if (NVTSPreferences* preferences = NVTSPreferences::GetInstance())
        preferences->setAutoSwitchLocalOutputToDefault(Checked(inState));
}

// Opens the "Licenses" folder below the application support folder in the system's file browser.
// If either path comes back empty, the click does nothing.
void NVTSPreferenceViewController::copyrightInfoClicked() {
    const std::string support = NVTSApplicationBundle::SystemApplicationSupportFolder();
    if (support.empty()) return;
    const std::string path = NplFile_AddPathComponent(support, "Licenses");
    // fromLocalFile is needed for a file path: parsed as a URL, "C:/x" would have the scheme "c".
    if (!path.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Consumes nothing: QObject::eventFilter returns false, so the watched VST2 folder field handles
// its own events as usual.
bool NVTSPreferenceViewController::eventFilter(QObject* object, QEvent* event) {
    if (object == nullptr || event == nullptr) return false;
    return QObject::eventFilter(object, event);
}
