/*
 * Exercises the engine manager's life cycle: loading, saving and resetting settings, clearing the
 * temp folder, Init and Deinit, and the text dump of registered units. Each test gets a new
 * manager instance whose settings live in a scratch folder, so files can be deleted, blocked and
 * compared freely. Results are judged by return codes, by files on disk and by captured log text.
 * Tests that call Init also put the default thread priority back where they check or finish with
 * Deinit, since that setting is held outside the manager.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/mx/MxThreadRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ManagerTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // mkdtemp replaces the XXXXXX in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/av-engine-manager-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        NVAVManager::DestroyNVAVManagerInstance();
        manager = NVAVManager::GetNVAVManager();
        // The new folder has no settings file, so loading reports OkFileNotFound and carries on
        // with the defaults.
        ASSERT_EQ(manager->LoadEngineSettings(folder), NVAVResult::OkFileNotFound);
    }
    void TearDown() override
    {
        NVAVManager::DestroyNVAVManagerInstance();
        // Write permission is restored first, because rm cannot remove entries from a folder that
        // a test left read-only.
        std::system(("chmod -R u+w '" + folder + "'; rm -rf '" + folder + "'").c_str());
        LogCapture::TearDown();
    }
    std::string folder;
    NVAVManager* manager = nullptr;
};

}  // namespace

TEST_F(ManagerTest, DeinitWithNoUnitsLogsEveryStepAndSaves)
{
    EXPECT_TRUE(NplFile_FileExists(folder + "/Settings.json")) << "a missing file is written with the defaults";
    // With the file gone, finding it again after Deinit proves that Deinit saved the settings.
    std::remove((folder + "/Settings.json").c_str());
    ASSERT_EQ(manager->Init(), NVAVResult::Ok);
    EXPECT_TRUE(MxGetDefaultPriorityLevel());
    manager->Deinit();
    const char* steps[] = {"Pause all pipelines", "... all pipelines paused", "Removing units",
                           "... all unit lists cleared", "... sinks done", "... pipelines done", "... sources done",
                           "... filters done", "... observers done", "... RAM pool done"};
    // Each step has to appear in the log; the order of the lines is not checked.
    for (const char* step : steps)
        EXPECT_TRUE(has(step, eDbgPrintLevelInfo)) << step;
    EXPECT_TRUE(NplFile_FileExists(folder + "/Settings.json"));
    EXPECT_FALSE(manager->IsInitialized());
    // Put back so that later tests in this process do not inherit the raised default.
    MxSetDefaultPriorityLevel(false);
}

TEST_F(ManagerTest, EqualSettingsWriteNothingAndResetKeepsHandlersAndFolders)
{
    const std::string path = folder + "/Settings.json";
    // Removed so that the file's presence shows whether a later call wrote it.
    std::remove(path.c_str());
    NVAVEngineSettings same = manager->GetEngineSettings();
    EXPECT_EQ(manager->SetEngineSettings(same, false, true), NVAVResult::OkNoDataChanged);
    EXPECT_FALSE(NplFile_FileExists(path));

    same.audioMute = true;
    EXPECT_EQ(manager->SetEngineSettings(same, false, true), NVAVResult::Ok);
    EXPECT_TRUE(NplFile_FileExists(path));

    struct Handler : NVAVSettingsNotificationInterface {
        void NotifySettingsChanged(const NVAVEngineSettings&) override { ++calls; }
        // Atomic because the notification may arrive on another thread while the test polls the
        // count.
        std::atomic<int> calls{0};
    };
    auto handler = std::make_shared<Handler>();
    manager->EngineSettings().RegisterNotificationHandler(handler);
    const std::string tempFolder = manager->GetEngineSettings().tempFolder;
    // Reset returns audioMute to its default of false but must keep the temp folder and the
    // registered handler.
    EXPECT_EQ(manager->ResetEngineSettings(), NVAVResult::Ok);
    EXPECT_EQ(manager->GetEngineSettings().tempFolder, tempFolder);
    EXPECT_FALSE(manager->GetEngineSettings().audioMute);
    EXPECT_EQ(manager->GetEngineSettings().GetNumNotificationHandlers(), 1);
    // Waits up to about one second (1000 times 1 ms) for the notification, and stops as soon as it
    // arrives.
    for (int i = 0; i < 1000 && handler->calls.load() == 0; ++i)
        ::usleep(1000);
    EXPECT_EQ(handler->calls.load(), 1);
    manager->EngineSettings().UnregisterNotificationHandler(handler);
}

TEST_F(ManagerTest, DeleteTempFilesSparesSubfoldersAndLinkTargets)
{
    const std::string tmp = manager->GetEngineSettings().tempFolder;
    // An assert, not an expect: the test goes on to delete files, so it must stop unless the temp
    // folder lies inside the scratch folder.
    ASSERT_EQ(tmp, folder + "/Tmp");
    const std::string outside = folder + "/keep.txt";
    std::ofstream(outside) << "target";
    std::ofstream(tmp + "/a.tmp") << "a";
    NplFile_CreateFolder(tmp + "/sub", true);
    std::ofstream(tmp + "/sub/inner.tmp") << "inner";
    // One link leads to a file and the next to a folder. Both links must go, while what they point
    // to stays.
    ASSERT_EQ(::symlink(outside.c_str(), (tmp + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(folder.c_str(), (tmp + "/folderlink").c_str()), 0);

    EXPECT_EQ(manager->DeleteTempFiles(), NVAVResult::Ok);
    EXPECT_FALSE(NplFile_FileExists(tmp + "/a.tmp"));
    EXPECT_FALSE(NplFile_PathIsSymbolicLink((tmp + "/link").c_str()));
    EXPECT_FALSE(NplFile_PathIsSymbolicLink((tmp + "/folderlink").c_str()));
    EXPECT_TRUE(NplFile_FileExists(outside));
    EXPECT_TRUE(NplFile_FileExists(tmp + "/sub/inner.tmp"));

    // Root may delete from a read-only folder, so the failure cannot be provoked when running as
    // root.
    if (::geteuid() != 0) {
        std::ofstream(tmp + "/stuck.tmp") << "s";
        ::chmod(tmp.c_str(), 0555);
        // Deleting an entry needs write permission on its folder, which mode 0555 takes away. The
        // folder gets its permission back afterwards.
        EXPECT_EQ(manager->DeleteTempFiles(), NVAVResult::ErrCouldNotOpenFile);
        EXPECT_TRUE(has("Could not delete file <" + tmp + "/stuck.tmp>", eDbgPrintLevelError));
        ::chmod(tmp.c_str(), 0755);
    }
}

TEST_F(ManagerTest, OnePoolBeforeAndAfterDeinitThenEmptyAndAFreshManagerAfterDestroy)
{
    ASSERT_EQ(manager->Init(), NVAVResult::Ok);
    auto pool = manager->GetMemoryPoolRAM();
    {
        // The inner scope releases the buffer before Deinit, so the test no longer holds any pool
        // memory when the pool is emptied.
        auto buffer = NVAVAudioBuffer::GetAudioBuffer("b", 4096, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                      nullptr, 0);
        ASSERT_TRUE(buffer);
    }
    auto unit = std::make_shared<NVAVUnit>("Registered", nullptr, 0, 0);
    manager->AddFilter(unit);
    manager->Deinit();
    // Deinit empties the pool but does not replace it; a different pool comes with the new manager
    // below.
    EXPECT_EQ(manager->GetMemoryPoolRAM(), pool);
    EXPECT_EQ(pool->GetNumEntries(), 0);
    // The manager has let go of the unit, although the test's own pointer keeps the object alive.
    EXPECT_FALSE(manager->GetUnit(unit->GetObjectID()));
    // The active units are logged before they go.
    const std::string rule(40, '=');
    EXPECT_TRUE(has("\n" + rule + "\n1 ACTIVE UNITS\n" + std::string(40, '-') + "\n| Registered (Uninitialized)\n" + rule,
                    eDbgPrintLevelInfo));
    MxSetDefaultPriorityLevel(false);

    NVAVManager::DestroyNVAVManagerInstance();
    auto* fresh = NVAVManager::GetNVAVManager();
    EXPECT_FALSE(fresh->IsInitialized());
    // The path is empty because no settings have been loaded into this instance yet.
    EXPECT_TRUE(fresh->GetSettingsFilePath().empty());
    EXPECT_NE(fresh->GetMemoryPoolRAM(), pool);
    // The fixture's pointer still refers to the destroyed instance, so it is moved to the new one.
    manager = fresh;
}

TEST_F(ManagerTest, ActiveUnitDumpShowsEachUnitUnderItsOwner)
{
    const std::string rule(40, '='), dashes(40, '-');
    EXPECT_EQ(manager->DumpActiveUnitListGetString(false), rule + "\n0 ACTIVE UNITS\n" + rule);

    auto top = std::make_shared<NVAVUnit>("Top", nullptr, 0, 0);
    auto child = std::make_shared<NVAVUnit>("Child", nullptr, 0, 0);
    auto grandchild = std::make_shared<NVAVUnit>("Grandchild", nullptr, 0, 0);
    auto other = std::make_shared<NVAVUnit>("Other", nullptr, 0, 0);
    child->SetOwner(top);
    grandchild->SetOwner(child);
    // States are stored directly because the dump shows them: a running unit is listed by name
    // alone, others with the state in brackets.
    top->StoreUnitState(NVAVUnitStateRunning);
    child->StoreUnitState(NVAVUnitStatePaused);
    grandchild->StoreUnitState(NVAVUnitStateRunning);
    // Registered before their owners: still listed only under them.
    manager->AddFilter(grandchild);
    manager->AddSource(child);
    manager->AddSink(other);
    manager->AddSource(top);

    // Each level is indented by four more spaces. Top was registered last, yet it comes before its
    // descendants, and units added as sources, filters and sinks share one list.
    EXPECT_EQ(manager->DumpActiveUnitListGetString(false),
              rule + "\n4 ACTIVE UNITS\n" + dashes + "\n| Top\n    | Child (Paused)\n        | Grandchild\n" +
                  "| Other (Uninitialized)\n" + rule);
    // With true the result reaches past direct children, and an owner comes before what it owns
    // even though the grandchild was registered first.
    const auto below = NVAVManager::GetChildren(top, manager->GetActiveUnitList(), true);
    EXPECT_EQ(below, (std::list<std::shared_ptr<NVAVUnit>>{child, grandchild}));
    EXPECT_EQ(manager->GetUnit(grandchild->GetObjectID()), grandchild);

    manager->DumpActiveUnits(folder + "/dump.txt", false);
    std::ifstream file(folder + "/dump.txt");
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, manager->DumpActiveUnitListGetString(false));
    EXPECT_TRUE(has(written, eDbgPrintLevelInfo));
    manager->DumpActiveUnits(folder + "/missing/dump.txt", false);  // skipped, still logged
    // One entry from each DumpActiveUnits call, including the one whose file could not be written.
    EXPECT_EQ(count(written, eDbgPrintLevelInfo), 2);
}

TEST_F(ManagerTest, VerboseDumpAddsPinQueuesAndProperties)
{
    ASSERT_EQ(manager->Init(), NVAVResult::Ok);
    auto unit = std::make_shared<NVAVUnit>("Pins", nullptr, 1, 0);
    ASSERT_EQ(unit->InitUnit(PinTypePull, PinTypePassthrough), NVAVResult::Ok);
    manager->AddFilter(unit);
    EXPECT_EQ(manager->GetUnitStatistics(unit->GetObjectID()).inputs.size(), 0u) << "not initialised";
    // Leaving the uninitialised state is not enough: the pin appears in the statistics after its
    // first frame.
    unit->StoreUnitState(NVAVUnitStatePaused);
    EXPECT_EQ(manager->GetUnitStatistics(unit->GetObjectID()).inputs.size(), 0u) << "no frame yet";
    auto buffer = NVAVAudioBuffer::GetAudioBuffer("frame", 16, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                  nullptr, 0);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(unit->GetInputPin(0)->SendFrame(buffer).Succeeded());

    const auto statistics = manager->GetUnitStatistics(unit->GetObjectID());
    ASSERT_EQ(statistics.inputs.size(), 1u);
    EXPECT_TRUE(statistics.inputs[0].isInput);
    EXPECT_EQ(statistics.inputs[0].pinIndex, 0);
    const std::string text = manager->DumpActiveUnitListGetString(true);
    // The pull queue fills no counts or time stamps: they stay as prepared.
    EXPECT_NE(text.find("| Pins (Paused)\n| IN  0 \t(Pull): 0.00 fps 0 buffers with 0.0 MB (max: 0 buffers, 0.0 MB)\n"
                        "| \t-00:00:00.000 - -00:00:00.000 => 00:00:00.000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("| " + std::string(60, '-')), std::string::npos) << text;
    EXPECT_NE(text.find("Friendly Name"), std::string::npos) << text;
    // The short dump of the same unit must leave the pin lines out.
    EXPECT_EQ(manager->DumpActiveUnitListGetString(false).find("IN  0"), std::string::npos);
}
