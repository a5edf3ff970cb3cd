// "Backup and Restore": the backup folder as a live tree; saves the active configuration as a
// named manual backup, restores or imports a settings file through the main window, exports a
// copy of a backup and deletes backups. Failures are shown to the user. Its position is kept
// under "mixerSettingsManager".
// Threads: GUI thread only.
#pragma once

#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include <QItemSelection>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class NVTSEngineConfigurationManager;
class QFileSystemModel;
class QTreeView;
class NQUMenu;

class NVTSSettingsWindow : public QWidget, public NVQTWindowGeometryHelper {
    Q_OBJECT
public:
    NVTSSettingsWindow(QWidget* parent, std::shared_ptr<NVTSEngineConfigurationManager> manager);
    ~NVTSSettingsWindow() override;

    // What makes a settings file the active configuration: the main window's import (it asks
    // for confirmation with the given dialog parent and reports read errors). Set by the
    // controller; without one, restoring and importing do nothing.
    using SettingsImporter = std::function<void(const QString& path, QWidget* dialogParent)>;
    void setSettingsImporter(SettingsImporter importer) { mImporter = std::move(importer); }

    int GetCountOfSelectedConfigurations() const;
    std::string GetSelectedBackupFilePath() const;
    bool GetHasConfigurationsSelected(const QItemSelection& selection) const;
    void activeSettingsFromFileAtPath(const std::string& path);

    QTreeView* treeView() const;
    QFileSystemModel* model() const { return mModel; }
    NQUMenu* contextMenu() const { return mContextMenu; }
    // Fills the context menu for the current selection; false when there is nothing to offer.
    bool prepareContextMenu();

public slots:
    virtual void BringWindowToFront();
    void treeViewDoubleClicked(QModelIndex index);
    void treeViewSelectionChanged(QItemSelection selected, QItemSelection deselected);
    void saveCurrentConfiguration();
    void importConfiguration();
    void exportSelectedConfiguration();
    void restoreSelectedConfiguration();
    void deleteSelectedConfigurations();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The dialogs, replaced by tests. Names and paths are empty when cancelled.
    virtual QString askForBackupName(const QString& defaultName);
    virtual QString askForImportPath();
    virtual QString askForExportPath(const QString& proposedPath);
    virtual int showMessage(QWidget* parent, const QString& headline, const QString& description,
                            const QString& acceptTitle, const QString& rejectTitle);

private:
    struct Form;

    void initializeContextMenu();
    void updateRestoreButton();
    QList<QModelIndex> selectedFileRows() const;

    std::unique_ptr<Form> mForm;
    std::shared_ptr<NVTSEngineConfigurationManager> mManager;
    QFileSystemModel* mModel = nullptr;
    NQUMenu* mContextMenu = nullptr;
    SettingsImporter mImporter;
};
