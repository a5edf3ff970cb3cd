#include "portable-core/json/CNplJsonFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The id of a process that has ended: a child that exits at once, reaped.
pid_t endedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Sets a file's modification time an hour back: written before this process started.
void makeOld(const std::string& file)
{
    const timespec old = {time(nullptr) - 3600, 0};
    const timespec times[2] = {old, old};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

class JsonFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tjson-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::stringstream bytes;
        bytes << std::ifstream(path(name), std::ios::binary).rdbuf();
        return bytes.str();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    found.push_back(name);
            }
            closedir(dir);
        }
        return found;
    }
    static TJSON marked()
    {
        TJSON document;
        document.AddString("marker", "unchanged");
        return document;
    }

    std::string folder;
};

TEST_F(JsonFiles, ExportWritesTheFormattedOrCompactText)
{
    TJSON document("{\"rate\":48000,\"inputs\":[{\"name\":\"Mic\"}]}");
    ASSERT_TRUE(CNplJsonFile::ExportToFile(path("settings.json"), document));
    int level = 0;
    EXPECT_EQ(read("settings.json"), document.ToString(&level));
    EXPECT_EQ(read("settings.json").front(), '{');
    EXPECT_NE(read("settings.json").find("\n\t\"inputs\":"), std::string::npos);
    EXPECT_NE(read("settings.json").back(), '\n');

    ASSERT_TRUE(CNplJsonFile::ExportToFile(path("settings.json"), document, nullptr));
    EXPECT_EQ(read("settings.json"), document.ToString());
    // Only the target remains: the temporary file was renamed over it.
    EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});

    TJSON back;
    ASSERT_TRUE(CNplJsonFile::ImportFromFile(path("settings.json"), back));
    EXPECT_TRUE(back == document);
}

// Another user's link in a shared sticky folder (as /tmp) is not followed: the export is
// refused and the file it leads to keeps its bytes.
TEST_F(JsonFiles, ExportRefusesAnotherUsersLinkInASharedFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    ASSERT_EQ(::mkdir(path("shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
    write("private", "root only");
    ASSERT_EQ(::symlink(path("private").c_str(), path("shared/settings.json").c_str()), 0);
    ASSERT_EQ(::lchown(path("shared/settings.json").c_str(), 65534, 65534), 0);

    EXPECT_FALSE(CNplJsonFile::ExportToFile(path("shared/settings.json"), marked()));
    EXPECT_EQ(read("private"), "root only");
    ASSERT_EQ(::lchown(path("shared/settings.json").c_str(), 0, 0), 0);  // now the writer's own
    EXPECT_TRUE(CNplJsonFile::ExportToFile(path("shared/settings.json"), marked()));
    EXPECT_NE(read("private").find("unchanged"), std::string::npos);
}

TEST_F(JsonFiles, ImportReadsArraysAndObjects)
{
    write("array.json", " [1, \"two\", {\"three\": 3}]\n");
    TJSON document = marked();
    ASSERT_TRUE(CNplJsonFile::ImportFromFile(path("array.json"), document));
    EXPECT_TRUE(document.IsArray());
    EXPECT_EQ(document.GetSubObject("[2].three").GetInt(), 3);
}

TEST_F(JsonFiles, ImportFailuresLeaveTheHandleUnchanged)
{
    write("empty.json", "");
    write("text.json", "this is not JSON");
    write("number.json", "42");
    write("broken.json", "{\"a\": [1, 2");
    write("trailing.json", "{} {}");
    write("nul.json", std::string("{}\0", 3));
    for (const char* name : {"missing.json", "empty.json", "text.json", "number.json", "broken.json", "trailing.json",
                             "nul.json"}) {
        TJSON document = marked();
        EXPECT_FALSE(CNplJsonFile::ImportFromFile(path(name), document)) << name;
        EXPECT_EQ(document.GetObject("marker").GetString(), "unchanged") << name;
    }
    TJSON document = marked();
    EXPECT_FALSE(CNplJsonFile::ImportFromFile(folder, document));  // a folder
}

TEST_F(JsonFiles, PathsThatAreNotUtf8TouchNothing)
{
    const std::string bad = path("bad\xC3(.json");
    EXPECT_FALSE(CNplJsonFile::ExportToFile(bad, TJSON()));
    TJSON document = marked();
    EXPECT_FALSE(CNplJsonFile::ImportFromFile(bad, document));
    EXPECT_TRUE(names().empty());
}

TEST_F(JsonFiles, FailedExportKeepsThePreviousFile)
{
    write("settings.json", "{\"old\":1}");
    // The target's place is taken by a folder, so the rename fails.
    ASSERT_EQ(mkdir(path("taken").c_str(), 0755), 0);
    write("taken/inside", "x");
    EXPECT_FALSE(CNplJsonFile::ExportToFile(path("taken"), TJSON("{\"new\":2}")));
    EXPECT_FALSE(CNplJsonFile::ExportToFile(path("no-such-folder/settings.json"), TJSON()));
    EXPECT_EQ(read("settings.json"), "{\"old\":1}");
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"settings.json", "taken"}));
}

// A crash leaves the export's temporary behind; once process ids wrap, a later process may get
// the same id. The next export of that target removes the temporaries whose writer is gone
// (and only those, and only its own target's) and still succeeds.
// An export over an existing file keeps its permissions (without set-id bits), and a target
// that is a symbolic link is written through: the link stays, the file it leads to is replaced.
TEST_F(JsonFiles, ExportKeepsTheTargetsModeAndWritesThroughLinks)
{
    const struct {
        mode_t before;
        mode_t after;
    } modes[] = {{0600, 0600}, {0640, 0640}, {04644, 0644}};
    for (const auto& m : modes) {
        write("private.json", "{}");
        ASSERT_EQ(::chmod(path("private.json").c_str(), m.before), 0);
        EXPECT_TRUE(CNplJsonFile::ExportToFile(path("private.json"), marked()));
        struct stat status {};
        ASSERT_EQ(::stat(path("private.json").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, m.after) << std::oct << m.before;
    }

    ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
    write("real/settings.json", "{}");
    ASSERT_EQ(::chmod(path("real/settings.json").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real/settings.json", path("link.json").c_str()), 0);
    EXPECT_TRUE(CNplJsonFile::ExportToFile(path("link.json"), marked(), nullptr));
    struct stat status {};
    ASSERT_EQ(::lstat(path("link.json").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(read("real/settings.json"), marked().ToString());
    ASSERT_EQ(::stat(path("real/settings.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(JsonFiles, ExportRemovesTemporariesThatInterruptedExportsLeft)
{
    write("settings.json", "{\"old\":1}");
    const std::string ended = std::to_string(endedProcessId());
    const std::string self = std::to_string(getpid());
    std::vector<std::string> stale = {"settings.json.tmp-" + ended + "-0"};
    for (int i = 0; i < 64; ++i)  // an earlier process with this process's id
        stale.push_back("settings.json.tmp-" + self + "-" + std::to_string(i));
    for (const std::string& name : stale) {
        write(name, "{\"partial\":");
        makeOld(path(name));
    }
    const std::vector<std::string> kept = {"settings.json.tmp-1-0",  // a running writer's
                                           "other.json.tmp-" + ended + "-0", "notes.txt"};
    for (const std::string& name : kept)
        write(name, "x");

    const TJSON document("{\"new\":2}");
    ASSERT_TRUE(CNplJsonFile::ExportToFile(path("settings.json"), document));
    int level = 0;
    EXPECT_EQ(read("settings.json"), document.ToString(&level));
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("settings.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

} // namespace
