/*
 * Shows the backup folder in a tree and lets the user save, restore, import, export and delete
 * settings files. The commands work on the tree's current selection, which selectedFileRows
 * reduces to files, so folders never count. Restoring and importing both end in
 * activeSettingsFromFileAtPath, which leaves the actual loading to the importer callback. Saving
 * checks the entered name before anything is written. Dialogs go through virtual methods that
 * report a cancelled choice as an empty string.
 */
#include "app/views/NVTSSettingsWindow.h"

#include "app/NVTSTranslation.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSInputDialog.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemUtility.h"
#include "style/widgets/Menu.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeView>

NPL_DBG_MODULE("NVTSSettingsWindow");

namespace {

// Shared by showEvent and closeEvent, which must use the same key for the position to be found
// again.
constexpr char kSettingsGeometryKey[] = "mixerSettingsManager";

using NVTSTranslation::Tr;
// Translates in the form's own context, apart from the texts that go through Tr.
QString FormTr(const char* text) { return QCoreApplication::translate("NVTSSettingsWindow", text); }

using NVTSTranslation::Translate;

// Whether the path names an entry directly inside the folder (after resolving both).
bool IsInsideFolder(const QString& path, const QString& folder) {
    const QFileInfo info(path);
    // Resolves the parent folder and not the entry itself, because a new backup does not exist yet
    // and canonicalFilePath returns an empty string for missing paths. With the folder
    // "/b/Manual", the path "/b/Manual/../x" has the parent "/b" and is refused.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // The empty test matters because two missing folders would otherwise compare as equal. The
    // names "." and ".." need their own test, since their parent can be the folder itself although
    // they name no file in it.
    return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath() && info.fileName() != ".." &&
           info.fileName() != "." && !info.isSymLink();
}

}  // namespace

// Holds plain pointers only. The widgets are children of the window, which deletes them, so
// destroying the form frees no widget.
struct NVTSSettingsWindow::Form {
    QGridLayout* gridLayout = nullptr;
    QTreeView* treeView = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    NVTSIconAndTextButton* importButton = nullptr;
    NVTSIconAndTextButton* restoreButton = nullptr;
    NVTSIconAndTextButton* saveCurrentSettingsButton = nullptr;

    void setupUi(QWidget* window) {
        if (window->objectName().isEmpty()) window->setObjectName("NVTSSettingsWindow");
        window->resize(400, 300);
        gridLayout = new QGridLayout(window);
        gridLayout->setObjectName("gridLayout");
        const QMargins margins = gridLayout->contentsMargins();
        // The tree reaches the window's top and side edges; only the style's bottom margin stays,
        // below the buttons.
        gridLayout->setContentsMargins(0, 0, 0, margins.bottom());
        treeView = new QTreeView(window);
        treeView->setObjectName("treeView");
        treeView->header()->setVisible(false);
        gridLayout->addWidget(treeView, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        const QMargins row = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(16, row.top(), 16, row.bottom());
        importButton = new NVTSIconAndTextButton(window);
        importButton->setObjectName("importButton");
        restoreButton = new NVTSIconAndTextButton(window);
        restoreButton->setObjectName("restoreButton");
        saveCurrentSettingsButton = new NVTSIconAndTextButton(window);
        saveCurrentSettingsButton->setObjectName("saveCurrentSettingsButton");
        // The stretch of 1 gives this cell all spare width, and the right alignment moves the
        // button to its end, so the three buttons stand together at the right.
        horizontalLayout->addWidget(importButton, 1, Qt::AlignRight);
        horizontalLayout->addWidget(restoreButton, 0, Qt::AlignRight);
        horizontalLayout->addWidget(saveCurrentSettingsButton, 0, Qt::AlignRight);
        gridLayout->addLayout(horizontalLayout, 1, 0);
        importButton->setText(FormTr("Import…"));
        restoreButton->setText(FormTr("Restore"));
        saveCurrentSettingsButton->setText(FormTr("Save Current Mixer Settings…"));
    }
};

// The model is created without a parent, so the destructor has to delete it.
NVTSSettingsWindow::NVTSSettingsWindow(QWidget* parent, std::shared_ptr<NVTSEngineConfigurationManager> manager)
    : QWidget(parent, Qt::Window), NVQTWindowGeometryHelper(this), mForm(std::make_unique<Form>()),
      mManager(std::move(manager)), mModel(new QFileSystemModel(nullptr)) {
    setProperty("nqss-win-title-nozoom", true);
    setProperty("nqss-win-title-nofullscreen", true);
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::CustomizeWindowHint);
    mForm->setupUi(this);
    setWindowTitle(FormTr("Backup and Restore"));
    for (NVTSIconAndTextButton* button :
         {mForm->importButton, mForm->restoreButton, mForm->saveCurrentSettingsButton}) {
        button->setTextAlignment(Qt::AlignCenter);
        button->showBackground(true);
    }

    const QString root = QString::fromStdString(NVTSFilterConfigurationManager::GetBackupDirectoryPath());
    QTreeView* tree = mForm->treeView;
    tree->setModel(mModel);
    // setRootPath starts watching the folder and returns its index; as the tree's root, that index
    // limits the view to the folder's contents.
    tree->setRootIndex(mModel->setRootPath(root));
    // Column 0 is the file name; size, type and date are hidden.
    for (int column = 1; column < mModel->columnCount(); ++column) tree->hideColumn(column);
    // Allows several files to be selected, which deleting supports; restoring by button and
    // exporting by menu need exactly one.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);

    NVQTSafeConnect::SafeConnect(tree, &QAbstractItemView::doubleClicked, this,
                                 &NVTSSettingsWindow::treeViewDoubleClicked);
    // setModel gives the tree a new selection model, so this connection must be made after it or
    // it would listen to the wrong object.
    NVQTSafeConnect::SafeConnect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                 &NVTSSettingsWindow::treeViewSelectionChanged);
    NVQTSafeConnect::SafeConnect(mForm->importButton, &QAbstractButton::clicked, this,
                                 &NVTSSettingsWindow::importConfiguration);
    NVQTSafeConnect::SafeConnect(mForm->restoreButton, &QAbstractButton::clicked, this,
                                 &NVTSSettingsWindow::restoreSelectedConfiguration);
    NVQTSafeConnect::SafeConnect(mForm->saveCurrentSettingsButton, &QAbstractButton::clicked, this,
                                 &NVTSSettingsWindow::saveCurrentConfiguration);
    initializeContextMenu();
    // Sets the initial state, since no selection change has been reported yet.
    updateRestoreButton();
    // The model reads folders in the background, so there is nothing to expand at this point. Each
    // loaded folder expands the tree, which makes the model load the subfolders shown, and so on
    // down to the deepest level.
    NVQTSafeConnect::SafeConnect(mModel, &QFileSystemModel::directoryLoaded, tree, &QTreeView::expandAll);
}

NVTSSettingsWindow::~NVTSSettingsWindow() {
    // The tree is a child widget and outlives this destructor body, so it is detached before its
    // model is deleted.
    mForm->treeView->setModel(nullptr);
    delete mModel;
}

QTreeView* NVTSSettingsWindow::treeView() const { return mForm->treeView; }

void NVTSSettingsWindow::BringWindowToFront() { NVQTSystemUtility::BringWindowToFront(this, false); }

void NVTSSettingsWindow::showEvent(QShowEvent* event) {
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // Without a preferences object an empty array is passed, and no stored position is applied.
    applyGeometry(preferences ? preferences->GetWindowGeometry(kSettingsGeometryKey) : QByteArray(),
                  WindowStates(wsfAlignHCenter | wsfAlignVCenter), QSize(-1, -1), QSize(400, 400));
    QWidget::showEvent(event);
}

void NVTSSettingsWindow::closeEvent(QCloseEvent* event) {
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetWindowGeometry(kSettingsGeometryKey, retrieveGeometry({}));
    QWidget::closeEvent(event);
}

// The common base for counting, restoring, exporting and deleting. selectedRows gives one index
// for each row, not one for each column, so a folder and two files selected together give a count
// of 2.
QList<QModelIndex> NVTSSettingsWindow::selectedFileRows() const {
    QList<QModelIndex> files;
    for (const QModelIndex& index : mForm->treeView->selectionModel()->selectedRows())
        if (!mModel->isDir(index)) files << index;
    return files;
}

int NVTSSettingsWindow::GetCountOfSelectedConfigurations() const { return int(selectedFileRows().size()); }

// With several files selected this is the first in the selection's order; with none, or only
// folders, it is an empty string.
std::string NVTSSettingsWindow::GetSelectedBackupFilePath() const {
    const QList<QModelIndex> files = selectedFileRows();
    return files.isEmpty() ? std::string() : mModel->filePath(files.first()).toStdString();
}

// Judges the selection passed in, not the tree's current one. indexes() may list a row once for
// each column, which does not matter for a yes or no answer.
bool NVTSSettingsWindow::GetHasConfigurationsSelected(const QItemSelection& selection) const {
    for (const QModelIndex& index : selection.indexes())
        if (!mModel->isDir(index)) return true;
    return false;
}

void NVTSSettingsWindow::updateRestoreButton() {
    // Restoring needs one definite file, so neither zero nor several will do.
    mForm->restoreButton->setEnabled(GetCountOfSelectedConfigurations() == 1);
}

void NVTSSettingsWindow::treeViewSelectionChanged(QItemSelection, QItemSelection) { updateRestoreButton(); }

// Ignores the index and goes by the selection. With just a folder selected the path is empty and
// nothing is restored.
void NVTSSettingsWindow::treeViewDoubleClicked(QModelIndex) { restoreSelectedConfiguration(); }

// Asks for a name, checks where the file would land and whether the name is free, and only then
// creates the backup. Each failed check ends with a message and leaves the files untouched.
void NVTSSettingsWindow::saveCurrentConfiguration() {
    const QString defaultName =
        Tr("Manual Backup") + " " + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh-mm"));
    const QString name = askForBackupName(defaultName);
    if (name.isEmpty()) return;
    const std::string path = NVTSFilterConfigurationManager::GetManualBackupFilePathForFileName(name.toStdString(),
                                                                                               Translate);
    const QString folder =
        QString::fromStdString(NVTSFilterConfigurationManager::GetManualBackupDirectoryPath(Translate));
    // The name is free text and may contain path separators, so the finished path is tested. A
    // name such as "../x" would lead out of the manual backup folder and is refused.
    if (path.empty() || !IsInsideFolder(QString::fromStdString(path), folder)) {
        NPL_ERR("Refused backup name: %s", name.toUtf8().constData());
        showMessage(this, QString(), Tr("The configuration could not be saved: this name cannot be used."), Tr("OK"),
                    QString());
        return;
    }
    // Reports a taken name here instead of passing it on to the backup creation.
    if (QFileInfo(QString::fromStdString(path)).exists() || QFileInfo(QString::fromStdString(path)).isSymLink()) {
        showMessage(this, QString(), Tr("The configuration could not be saved, because this name is already taken."),
                    Tr("OK"), QString());
        return;
    }
    std::string error;
    if (!NVTSFilterConfigurationManager::CreateManualBackupForConfiguration(
            mManager ? mManager->GetActiveConfiguration() : nullptr, name.toStdString(),
            NVQTApplicationInformation::GetApplicationVersionString(true), error, Translate)) {
        NPL_ERR("Manual backup failed: %s", error.c_str());
        // The text contains a line break tag, so the error is escaped to keep characters such as
        // "<" from being read as markup.
        showMessage(this, QString(),
                    Tr("The configuration could not be saved.") + "<br>" + QString::fromStdString(error).toHtmlEscaped(),
                    Tr("OK"), QString());
    }
}

void NVTSSettingsWindow::restoreSelectedConfiguration() {
    const std::string path = GetSelectedBackupFilePath();
    if (!path.empty()) activeSettingsFromFileAtPath(path);
}

// The single way in for restored and imported files. Without an importer it only logs a warning.
// This window is passed along as the parent for the importer's dialogs.
void NVTSSettingsWindow::activeSettingsFromFileAtPath(const std::string& path) {
    if (!mImporter) {
        NPL_WRN("No main window to import settings from %s", path.c_str());
        return;
    }
    mImporter(QString::fromStdString(path), this);
}

void NVTSSettingsWindow::importConfiguration() {
    const QString path = askForImportPath();
    if (!path.isEmpty()) activeSettingsFromFileAtPath(path.toStdString());
}

// Copies the first selected file and leaves the backup itself in place. The save dialog starts in
// the home folder with the backup's own file name.
void NVTSSettingsWindow::exportSelectedConfiguration() {
    const std::string source = GetSelectedBackupFilePath();
    if (source.empty()) return;
    const QString proposed =
        QDir(QDir::homePath()).filePath(QString::fromStdString(NplFile_GetFileName(source)));
    const QString target = askForExportPath(proposed);
    if (target.isEmpty()) return;
    if (!NplFile_Copy(source, target.toStdString())) {
        NPL_ERR("Export of %s to %s failed", source.c_str(), target.toUtf8().constData());
        showMessage(this, QString(),
                    Tr("The configuration could not be exported to %1.").arg(target.toHtmlEscaped()), Tr("OK"),
                    QString());
    }
}

void NVTSSettingsWindow::deleteSelectedConfigurations() {
    // Only the result 1 goes on to delete; any other answer leaves all files in place.
    if (showMessage(window(), Tr("Delete Selected Profiles"),
                    Tr("Are you sure you want to delete the selected profiles?"), Tr("Delete"), Tr("Cancel")) != 1)
        return;
    QStringList failed;
    // Removing a file shifts the rows after it: with rows 1 and 2 selected, the second file moves
    // to row 1 once the first is gone. Persistent indexes follow such moves, while plain ones
    // would point to the wrong row.
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex& index : selectedFileRows()) rows << index;
    for (const QPersistentModelIndex& index : rows) {
        // A file that has vanished from the live model in the meantime is skipped and not reported
        // as a failure.
        if (!index.isValid()) continue;
        // Read before the removal, after which the index may no longer be valid.
        const QString name = mModel->fileName(index);
        if (!mModel->remove(index)) failed << name.toHtmlEscaped();
    }
    if (!failed.isEmpty()) {
        NPL_ERR("Could not delete %d backups", int(failed.size()));
        showMessage(this, QString(), Tr("These profiles could not be deleted:") + "<br>" + failed.join("<br>"),
                    Tr("OK"), QString());
    }
}

// Returns false when nothing or only folders are selected, leaving the old entries as they were.
// Otherwise the menu is rebuilt: Delete takes any number of files, Export is enabled for exactly
// one.
bool NVTSSettingsWindow::prepareContextMenu() {
    if (GetCountOfSelectedConfigurations() == 0) return false;
    mContextMenu->clear();
    QAction* exportAction = mContextMenu->addAction(Tr("Export"), this, &NVTSSettingsWindow::exportSelectedConfiguration);
    mContextMenu->addAction(Tr("Delete"), this, &NVTSSettingsWindow::deleteSelectedConfigurations);
    exportAction->setEnabled(GetCountOfSelectedConfigurations() == 1);
    return true;
}

void NVTSSettingsWindow::initializeContextMenu() {
    QTreeView* tree = mForm->treeView;
    // Created once and reused for each request; the tree is its parent and deletes it.
    mContextMenu = new NQUMenu(tree);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    NVQTSafeConnect::SafeConnect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
        // A scroll area such as the tree reports the position relative to its viewport, so the
        // viewport has to do the conversion to screen coordinates.
        if (prepareContextMenu()) mContextMenu->exec(tree->viewport()->mapToGlobal(pos));
    });
}

QString NVTSSettingsWindow::askForBackupName(const QString& defaultName) {
    bool ok = false;
    const QString name = NVTSInputDialog::getText(this, Tr("Backup Mixer Configuration"), Tr("Backup Title:"),
                                                  QLineEdit::Normal, defaultName, &ok);
    // Cancelling and confirming an empty title both give an empty string, and the caller treats
    // the two alike.
    return ok ? name : QString();
}

QString NVTSSettingsWindow::askForImportPath() {
    return QFileDialog::getOpenFileName(parentWidget(), Tr("Import Tessaro Settings"), QDir::homePath(),
                                        Tr("Tessaro Preset (*.tessaro)"));
}

// Qt's save dialog asks by itself before an existing file is accepted, so the export does not ask
// again.
QString NVTSSettingsWindow::askForExportPath(const QString& proposedPath) {
    return QFileDialog::getSaveFileName(parentWidget(), Tr("Export Tessaro Settings"), proposedPath,
                                        Tr("Tessaro Preset (*.tessaro)"));
}

// All message boxes of this window pass through here. Plain notices leave the reject title empty,
// and the box's result is returned unchanged.
int NVTSSettingsWindow::showMessage(QWidget* parent, const QString& headline, const QString& description,
                                    const QString& acceptTitle, const QString& rejectTitle) {
    return NVQTMessageBox::RunModalMessageBox(parent, headline, description, QString(), acceptTitle, rejectTitle,
                                              false, QStringLiteral("logo"));
}
