// Safe replacement of files: what is on disk after success and after each failing step.
#include "mixer-config/file/NVTSFileWriter.h"
#include "mixer-config/file/NVTSFileWriterFaults.h"
#include "mixer-config/tests/TempFolder.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Replaces files in a temporary folder and reads the target, its ".tmp" and its ".bak" back, both
// after success and with one chosen step made to fail. The fixture derives the three paths from
// one target name, and the tests compare whole contents, with "<missing>" standing for a file that
// does not exist. The failing step is set by a free function and not held in the fixture, so it
// has to be set back to None once a test is done with it. Messages are checked twice: in the error
// string and in the captured log.
class FileWriterTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a step set to fail cannot carry over into
    // the next test of the same process.
    void TearDown() override { NVTSFileWriterSetFailingStep(NVTSFileWriterStep::None); }

    // Must stay the first member: the paths below are initialised in declaration order and call
    // folder.file().
    TempFolder folder;
    std::string target = folder.file("MixerConfiguration.json");
    std::string tmp = target + ".tmp";
    std::string bak = target + ".bak";
    std::string error;
};

TEST_F(FileWriterTest, SuccessKeepsThePreviousContentAsBackup)
{
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(target, "first", true, error));
    EXPECT_EQ(readText(target), "first");
    // There was no target before the first write, so there was nothing to keep as a backup.
    EXPECT_EQ(readText(bak), "<missing>");
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(target, "second", true, error));
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(target, "third", true, error));
    EXPECT_EQ(readText(target), "third");
    // The backup goes back one write: "first" was replaced by "second" when "third" was written.
    EXPECT_EQ(readText(bak), "second");
    EXPECT_EQ(readText(tmp), "<missing>");

    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(target, "fourth", false, error));
    EXPECT_EQ(readText(target), "fourth");
    EXPECT_EQ(readText(bak), "second");  // untouched without a backup wish

    const std::string fresh = folder.file("fresh.json");
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(fresh, "x", false, error));
    EXPECT_EQ(readText(fresh), "x");

    // With the target gone, an earlier backup may be the user's only copy: it stays.
    const std::string lost = folder.file("lost.json");
    writeText(lost + ".bak", "only copy");
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(lost, "defaults", true, error));
    EXPECT_EQ(readText(lost), "defaults");
    EXPECT_EQ(readText(lost + ".bak"), "only copy");
}

TEST_F(FileWriterTest, EachFailingStepLeavesACompleteOldOrNewTarget)
{
    // Each row starts from target "old" and backup "older" and writes "new". The rows show the
    // order of the steps: when the rename fails the backup already holds "old" while the target is
    // still in place, and a failure to sync the folder comes after the rename, so the new content
    // stands and the call still succeeds.
    const struct {
        NVTSFileWriterStep step;
        bool result;
        const char* target;
        const char* tmp;
        const char* bak;
        const char* error;
    } cases[] = {
        {NVTSFileWriterStep::OpenTemporary, false, "old", "<missing>", "older", "Could not open file for writing at"},
        {NVTSFileWriterStep::WriteTemporary, false, "old", "", "older", "Writing content to file at"},
        {NVTSFileWriterStep::SyncTemporary, false, "old", "new", "older", "Writing content to file at"},
        {NVTSFileWriterStep::KeepBackup, false, "old", "new", "older", "as backup file"},
        {NVTSFileWriterStep::RenameTemporary, false, "old", "new", "old", "Could not rename temporary file"},
        {NVTSFileWriterStep::SyncFolder, true, "new", "<missing>", "old", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Were the two names still one file from the row before, writing "older" to the backup
        // could change the target as well, and the row would start from a wrong state.
        for (const auto& file : {target, bak, tmp})
            ::unlink(file.c_str());  // a backup may be a hard link of the target
        writeText(target, "old");
        writeText(bak, "older");
        error.clear();
        NVTSFileWriterSetFailingStep(c.step);
        // Created anew for each row, so the log check below cannot be met by a line from an
        // earlier row.
        LogCapture log;
        EXPECT_EQ(NVTSFileWriter::OverwriteFile(target, "new", true, error), c.result);
        NVTSFileWriterSetFailingStep(NVTSFileWriterStep::None);
        EXPECT_EQ(readText(target), c.target);
        EXPECT_EQ(readText(tmp), c.tmp);
        EXPECT_EQ(readText(bak), c.bak);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (!c.result) {
            EXPECT_TRUE(log.contains(error));
        }
    }
}

TEST_F(FileWriterTest, TemporaryFileIsNeverWrittenThroughALink)
{
    const std::string victim = folder.file("victim");
    writeText(victim, "precious");
    // The link sits where the writer puts its temporary file. Opening that path and following the
    // link would overwrite "precious".
    ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0);
    ASSERT_TRUE(NVTSFileWriter::OverwriteFile(target, "new", true, error));
    EXPECT_EQ(readText(victim), "precious");
    EXPECT_EQ(readText(target), "new");
}

TEST_F(FileWriterTest, WriteFileIntoMissingFolderReportsThePath)
{
    const std::string path = folder.file("missing/file.tessaro");
    LogCapture log;
    // The parent folder is not created on the way: the call fails at opening and names the full
    // path.
    EXPECT_FALSE(NVTSFileWriter::WriteFile(path, "x", error));
    EXPECT_EQ(error, "Could not open file for writing at " + path + " (not open)");
    EXPECT_TRUE(log.contains(error));
    EXPECT_TRUE(NVTSFileWriter::WriteFile(folder.file("ok"), "content", error));
    EXPECT_EQ(readText(folder.file("ok")), "content");
}

TEST(FormatAndLogError, LongMessagesArriveWhole)
{
    // The result is 5002 characters long, so formatting into a smaller fixed buffer would cut off
    // the "-7" at the end.
    const std::string longText(5000, 'a');
    std::string error;
    FormatAndLogError(error, "%s-%d", longText.c_str(), 7);
    EXPECT_EQ(error, longText + "-7");
}

}  // namespace
