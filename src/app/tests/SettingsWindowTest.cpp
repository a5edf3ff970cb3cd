// The backup window over the private test home: saving named backups (names kept inside the
// manual-backup folder, clashes refused), restore, import, export and delete, with every
// failure shown; and a screenshot (build/screenshots/17e-backup-window.png).
#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSSettingsWindow.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "qt-core/tests/UpdateTestSupport.h"
#include "style/widgets/Menu.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Keeps just the two texts the tests compare; the parent widget and the last two strings handed to
// showMessage are dropped.
struct RecordedBox {
    QString headline, description;
};

// Answers its dialogs from fields and records its boxes.
class TestSettingsWindow : public NVTSSettingsWindow {
public:
    using NVTSSettingsWindow::NVTSSettingsWindow;
    // A null name means "accept the offered default"; an empty but non-null string is handed back
    // as it is. An empty importPath or exportPath plays the user who picks no file.
    QString name, importPath, exportPath;
    // What the window proposed in its last name and export dialogs, kept so that a test can check
    // the proposal apart from the answer.
    QString offeredName, offeredExportPath;
    // Returned for each box, questions and error messages alike. The delete question takes 1 as
    // consent and 0 as refusal.
    int answer = 1;
    std::vector<RecordedBox> boxes;

protected:
    QString askForBackupName(const QString& defaultName) override {
        // Recorded before the answer is chosen, so the proposal is known even when the test
        // supplies its own name.
        offeredName = defaultName;
        return name.isNull() ? defaultName : name;
    }
    QString askForImportPath() override { return importPath; }
    QString askForExportPath(const QString& proposed) override {
        offeredExportPath = proposed;
        return exportPath;
    }
    int showMessage(QWidget*, const QString& headline, const QString& description, const QString&,
                    const QString&) override {
        // Refused questions are recorded as well, so one refused and one confirmed delete leave
        // two entries.
        boxes.push_back({headline, description});
        return answer;
    }
};

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppWidgetsTest::start();
        // Created only when no instance exists yet. The fixture keeps no pointer to it and does
        // not delete it, so it outlives the test that made it.
        if (!NVTSPreferences::GetInstance()) new NVTSPreferences(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        backups = QString::fromStdString(NVTSFilterConfigurationManager::GetBackupDirectoryPath());
        // The assertion returns from SetUp on an empty path, so the recursive removal below never
        // runs with one.
        ASSERT_FALSE(backups.isEmpty());
        // Clears what an earlier test saved. SaveNamedBackups needs this, because it begins by
        // expecting that the manual-backup folder does not exist, and leftover names would be
        // refused as taken.
        std::filesystem::remove_all(backups.toStdString());
        backups = QString::fromStdString(NVTSFilterConfigurationManager::GetBackupDirectoryPath());
        // Only the path is put together here; the folder itself appears with the first successful
        // save.
        manual = backups + "/Manual Backups";
        window = std::make_unique<TestSettingsWindow>(nullptr, manager);
        // Replaces the real import with a recorder, so restore and import can be checked by path
        // and parent without loading a configuration. The lambda captures the fixture, which
        // outlives the window it owns.
        window->setSettingsImporter([this](const QString& path, QWidget* parent) {
            imported << path;
            importParent = parent;
        });
    }
    // Drives the window's own save with the name dialog answered in advance. The result is the
    // manual-backup folder, not the path of the saved file, and the name stays set for later saves
    // until a test changes it.
    QString Save(const QString& name) {
        window->name = name;
        window->saveCurrentConfiguration();
        return manual;
    }
    // Selects the files (rows) once the model lists them.
    void Select(const QStringList& paths) {
        // The old selection goes first, so that afterwards exactly the given paths are selected.
        QTreeView* tree = window->treeView();
        tree->selectionModel()->clearSelection();
        for (const QString& path : paths) {
            // QFileSystemModel reads folders in the background, so the index of a file just saved
            // can be invalid for a while. On a timeout the assertion leaves only this helper; the
            // calling test goes on with the failure recorded.
            ASSERT_TRUE(QtCoreUpdateTest::WaitFor([&] { return window->model()->index(path).isValid(); })) << path.toStdString();
            // Select without Clear adds to the selection, which is what lets two paths be selected
            // together; Rows extends each one over all columns.
            tree->selectionModel()->select(window->model()->index(path),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Looks the button up by object name and gives null when there is none. The tests use the
    // result directly, so a renamed button breaks them here.
    QAbstractButton* Button(const char* name) { return window->findChild<QAbstractButton*>(QLatin1String(name)); }

    // Members are built in this order and destroyed in reverse: the window goes before the
    // manager, the manager before the engine, and the journal the engine writes to goes after
    // them.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::unique_ptr<TestSettingsWindow> window;
    QString backups, manual;
    QStringList imported;
    QWidget* importParent = nullptr;
};

TEST_F(SettingsWindowTest, SaveNamedBackups) {
    EXPECT_FALSE(QFileInfo::exists(manual));
    // The typed name already carries the extension, which must not be added twice.
    Save("My Mix.tessaro");
    EXPECT_TRUE(QFileInfo(manual).isDir());
    EXPECT_TRUE(QFileInfo::exists(manual + "/My Mix.tessaro"));
    EXPECT_FALSE(QFileInfo::exists(manual + "/My Mix.tessaro.tessaro"));
    EXPECT_TRUE(window->boxes.empty());

    // The default name twice within one minute: the second is refused and writes nothing.
    window->name = QString();
    window->saveCurrentConfiguration();
    EXPECT_TRUE(window->offeredName.startsWith("Manual Backup "));
    // Built before the next save, because that save overwrites offeredName with its own proposal.
    const QString first = manual + "/" + window->offeredName + ".tessaro";
    ASSERT_TRUE(QFileInfo::exists(first));
    const QDateTime written = QFileInfo(first).lastModified();
    window->saveCurrentConfiguration();
    const QString second = manual + "/" + window->offeredName + ".tessaro";
    if (second == first) {  // not across a minute boundary
        ASSERT_EQ(window->boxes.size(), 1u);
        EXPECT_EQ(window->boxes[0].description,
                  "The configuration could not be saved, because this name is already taken.");
        EXPECT_EQ(QFileInfo(first).lastModified(), written);
    }
    // Emptied here so that the check after the loop speaks for the folder-like names alone.
    window->boxes.clear();

    // Names with folders in them stay one file inside the manual-backup folder.
    for (const QString& name : {QString("../../escape"), QString("a/b"), QString(".."), QString("/etc/x")}) {
        // The listing covers only files directly in the folder. If "a/b" were saved as b in a
        // subfolder a, the count would stay the same and the check would fail; the name the file
        // ends up with does not matter.
        const size_t before = QDir(manual).entryList(QDir::Files).size();
        Save(name);
        EXPECT_EQ(QDir(manual).entryList(QDir::Files).size(), before + 1) << name.toStdString();
    }
    EXPECT_TRUE(window->boxes.empty());
    // From the manual-backup folder, one step up is the backup folder and two steps up, as in
    // "../../escape", is its parent. Both places are checked.
    EXPECT_FALSE(QFileInfo::exists(backups + "/escape.tessaro"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(backups).absolutePath() + "/escape.tessaro"));
    for (const QString& file : QDir(manual).entryList(QDir::Files))
        EXPECT_TRUE(file.endsWith(".tessaro")) << file.toStdString();

    // A write that fails is shown.
    QFile::remove(manual + "/Blocked.tessaro");
    QDir().mkpath(manual + "/Blocked.tessaro.tmp");
    std::filesystem::remove_all(manual.toStdString());
    // With a plain file at the folder's path, neither the folder nor a backup inside it can be
    // created, so the save has to fail whatever the permissions are.
    QFile blocker(manual);  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Save("Blocked");
    ASSERT_EQ(window->boxes.size(), 1u);
    EXPECT_TRUE(window->boxes[0].description.startsWith("The configuration could not be saved"));
    QFile::remove(manual);
}

TEST_F(SettingsWindowTest, RestoreImportExportAndDelete) {
    Save("One");
    Save("Two");
    const QString one = manual + "/One.tessaro", two = manual + "/Two.tessaro";

    // A folder alone: nothing to restore, no menu.
    Select({manual});
    EXPECT_FALSE(Button("restoreButton")->isEnabled());
    EXPECT_FALSE(window->prepareContextMenu());
    window->treeViewDoubleClicked(window->model()->index(manual));
    EXPECT_TRUE(imported.isEmpty());

    Select({one});
    EXPECT_TRUE(Button("restoreButton")->isEnabled());
    Button("restoreButton")->click();
    EXPECT_EQ(imported, QStringList{one});
    EXPECT_EQ(importParent, window.get());

    window->importPath = "/somewhere/else.tessaro";
    Button("importButton")->click();
    EXPECT_EQ(imported.last(), "/somewhere/else.tessaro");
    // An empty path stands for a cancelled dialog: the importer is not called, and the list stays
    // at two entries, one from restore and one from import.
    window->importPath.clear();
    Button("importButton")->click();
    EXPECT_EQ(imported.size(), 2);

    // Export a copy; a failed copy is shown.
    const QString target = QDir::tempPath() + "/17e-export-" + QString::number(getpid()) + ".tessaro";
    window->exportPath = target;
    // One.tessaro is still selected from the restore step, which is why the proposal is that file
    // name in the home folder.
    window->exportSelectedConfiguration();
    EXPECT_EQ(window->offeredExportPath, QDir::homePath() + "/One.tessaro");
    EXPECT_EQ(QtCoreUpdateTest::ReadFile(target), QtCoreUpdateTest::ReadFile(one));
    QFile::remove(target);
    // The parent folder does not exist, so the copy cannot be written.
    window->exportPath = "/nonexistent-folder-17e/x.tessaro";
    window->exportSelectedConfiguration();
    ASSERT_EQ(window->boxes.size(), 1u);
    EXPECT_TRUE(window->boxes[0].description.startsWith("The configuration could not be exported"));
    window->boxes.clear();

    // Two selected: no restore, no export, delete both after confirming.
    Select({one, two});
    EXPECT_EQ(window->GetCountOfSelectedConfigurations(), 2);
    EXPECT_FALSE(Button("restoreButton")->isEnabled());
    ASSERT_TRUE(window->prepareContextMenu());
    // Taken once and triggered twice below. The checks depend on the order, Export first and
    // Delete second.
    const QList<QAction*> actions = window->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Export");
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Delete");
    EXPECT_TRUE(actions[1]->isEnabled());
    // Refusal comes first, while both files still exist, to show that the question alone deletes
    // nothing.
    window->answer = 0;
    actions[1]->trigger();
    EXPECT_TRUE(QFileInfo::exists(one) && QFileInfo::exists(two));
    window->answer = 1;
    actions[1]->trigger();
    // Guards the indexing that follows. The exact count of two means one question per trigger
    // rather than one per file, and no failure box after the confirmed delete.
    ASSERT_GE(window->boxes.size(), 2u);
    EXPECT_EQ(window->boxes[0].headline, "Delete Selected Profiles");
    EXPECT_EQ(window->boxes[0].description, "Are you sure you want to delete the selected profiles?");
    EXPECT_EQ(window->boxes.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));
    window->boxes.clear();
}

TEST_F(SettingsWindowTest, Screenshot) {
    Save("Evening Stream");
    Save("Podcast");
    Select({manual + "/Podcast.tessaro"});
    window->show();
    // The backups are children of this folder in the tree, so they show in the picture only once
    // it is expanded.
    QtCoreUpdateTest::WaitFor([&] { return window->treeView()->isExpanded(window->model()->index(manual)); });
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(window->grab().toImage(), "17e-backup-window", 1.0));
    window->close();
}

}  // namespace
