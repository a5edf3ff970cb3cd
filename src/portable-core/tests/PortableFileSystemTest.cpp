/*
 * Runs the file functions on real files and then checks what is on disk. Each TempTree test works
 * under its own root, sets up its items there with path, write and shell commands, and loses the
 * whole tree in the destructor. Crashed writers are imitated with the id of an ended child and
 * back-dated files, and permission tests run in an unprivileged child when the suite runs as root.
 * Environment overrides a variable for one scope, which the standard folder test relies on.
 * Listings come in no fixed order, so they are sorted before they are compared.
 */
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The id of a process that has ended: a child that exits at once, reaped.
pid_t endedProcessId()
{
    const pid_t child = fork();
    // _exit leaves at once, without running exit handlers or flushing stream buffers that the
    // child inherited from the test process.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is reaped, an ended child still occupies its process id and would look alive to a
    // check for that id.
    waitpid(child, &status, 0);
    return child;
}

// Sets a file's modification time an hour back: written before this process started.
void makeOld(const std::string& file)
{
    const timespec old = {time(nullptr) - 3600, 0};
    // The call takes an access time and a modification time, in that order; both are set alike.
    const timespec times[2] = {old, old};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// A fresh folder per test, removed afterwards.
class TempTree : public ::testing::Test {
protected:
    TempTree()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/npl-files-XXXXXX";
        root = mkdtemp(pattern);
    }
    // rm removes links as links, so what they lead to outside the tree is not touched.
    ~TempTree() override { std::system(("rm -rf '" + root + "'").c_str()); }

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file when this returns. An existing file is truncated.
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const
    {
        std::string text;
        // A file that cannot be opened reads as an empty string, so a check for empty content
        // alone does not show that the file exists.
        std::ifstream in(path(relative), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text;
    }
    static mode_t modeOf(const std::string& p)
    {
        struct stat s;
        // The mask keeps the set-id and sticky bits along with the permissions. Links are
        // followed, and 0 stands for a failed query.
        return ::stat(p.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
    }
    // Runs body where permissions bind: as root, in a child that has become "nobody" and
    // owns the tree. The result is body's.
    bool withoutPrivileges(const std::function<bool()>& body) const
    {
        if (geteuid() != 0)
            return body();
        // Done while still root, because the child can no longer change ownership once it has
        // given up its privileges.
        std::system(("chown -R 65534:65534 '" + root + "'").c_str());
        const pid_t child = fork();
        if (child == 0) {
            // The group goes first: after setuid the process would no longer be allowed to change
            // it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            // Expectations that fail inside the child would not reach the parent's test result, so
            // body reports through its return value, carried by the exit status.
            _exit(body() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child that was killed or could not switch users counts as a failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    static Strings sorted(Strings list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    std::string root;
};

// Sets a variable, or unsets it for a null value, for as long as the object lives, and then
// restores the earlier state. Objects for the same variable may be nested, since they are
// destroyed in reverse order.
class Environment {
public:
    Environment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the change, as setenv may invalidate the pointer.
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was set to an empty value from one that was not set.
    bool m_had = false;
};

} // namespace

TEST_F(TempTree, ExistenceTestsFollowLinksExceptTheLinkTest)
{
    write("f", "x");
    ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("d").c_str(), path("ld").c_str()));
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("none").c_str(), path("dangling").c_str()));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);

    // Anything that exists and is not a folder counts as a file, so the pipe does too. The first
    // three tests look at where a link leads, which is why the dangling one passes only the link
    // test.
    const struct {
        const char* name;
        bool file, folder, item, link;
    } cases[] = {
        {"f", true, false, true, false},         {"d", false, true, true, false},
        {"ld", false, true, true, true},         {"dangling", false, false, false, true},
        {"pipe", true, false, true, false},      {"missing", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NplFile_FileExists(path(c.name)), c.file) << c.name;
        EXPECT_EQ(NplFile_FolderExists(path(c.name)), c.folder) << c.name;
        EXPECT_EQ(NplFile_ItemExists(path(c.name)), c.item) << c.name;
        EXPECT_EQ(NplFile_PathIsSymbolicLink(path(c.name).c_str()), c.link) << c.name;
    }
    EXPECT_FALSE(NplFile_PathIsSymbolicLink(nullptr));
    EXPECT_FALSE(NplFile_IsNetworkDriveRoot("/"));
}

TEST_F(TempTree, DeleteRemovesFilesOnlyAndRefusesFolders)
{
    write("f", "x");
    ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
    // The aim is that the file is gone, so a path that never existed counts as success.
    EXPECT_TRUE(NplFile_Delete(path("missing")));
    EXPECT_TRUE(NplFile_Delete(path("f")));
    EXPECT_FALSE(NplFile_ItemExists(path("f")));
    EXPECT_FALSE(NplFile_Delete(path("d")));
    EXPECT_TRUE(NplFile_FolderExists(path("d")));
}

TEST_F(TempTree, CreateFolderWithAndWithoutParents)
{
    EXPECT_FALSE(NplFile_CreateFolder("", true));
    EXPECT_FALSE(NplFile_CreateFolder(path("a/b/c"), false));
    // The refused call must not leave the first part of the path behind.
    EXPECT_FALSE(NplFile_ItemExists(path("a")));
    EXPECT_TRUE(NplFile_CreateFolder(path("a/b/c"), true));
    EXPECT_TRUE(NplFile_FolderExists(path("a/b/c")));
    EXPECT_TRUE(NplFile_CreateFolder(path("a/b/c"), false));  // already there
    write("file", "x");
    EXPECT_TRUE(NplFile_CreateFolder(path("file"), false));  // an item of any kind counts
    // Parents can be created but a file cannot be turned into one, so this fails even with the
    // flag set.
    EXPECT_FALSE(NplFile_CreateFolder(path("file/sub"), true));

    // umask can only be read by setting it, so it is cleared for a moment and put back at once.
    // The expected mode is 0755 without the masked bits.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path("a/b")), 0755 & ~mask);
}

TEST_F(TempTree, RenameReplacesAndCanCreateTheDestinationFolder)
{
    write("s", "new");
    write("t", "old");
    EXPECT_FALSE(NplFile_Rename("", path("t"), false));
    EXPECT_FALSE(NplFile_Rename(path("missing"), path("t"), false));
    // Both refused renames must leave the existing destination as it was.
    EXPECT_EQ(read("t"), "old");
    EXPECT_TRUE(NplFile_Rename(path("s"), path("t"), false));
    EXPECT_EQ(read("t"), "new");
    // The last argument alone decides whether missing parents of the destination are created.
    EXPECT_FALSE(NplFile_Rename(path("t"), path("x/y/t"), false));
    EXPECT_TRUE(NplFile_Rename(path("t"), path("x/y/t"), true));
    EXPECT_EQ(read("x/y/t"), "new");
}

// Hidden temporaries that crashed copies left in the destination's folder are removed by the
// next copy into it; those of running writers stay.
TEST_F(TempTree, CopyRemovesTemporariesOfCrashedCopies)
{
    write("source", "bytes");
    const std::string ended = std::to_string(endedProcessId());
    const std::string self = std::to_string(getpid());
    // The names hold a process id and a number. The first belongs to a process that has ended; the
    // other two carry this process's own id but are dated before it started, so an earlier process
    // with the same id must have left them.
    for (const std::string& name : {".npl-copy-" + ended + "-7", ".npl-copy-" + self + "-0", ".npl-copy-" + self + "-1"}) {
        write(name, "partial");
        makeOld(path(name));
    }
    // Process 1 is always running, so this temporary may still be in use and has to stay.
    write(".npl-copy-1-0", "a running writer's");
    // "x" is no process id, so the name does not fit the pattern and the file is left alone.
    write(".npl-copy-x-0", "not a temporary of ours");

    ASSERT_TRUE(NplFile_Copy(path("source"), path("dest")));
    EXPECT_EQ(read("dest"), "bytes");
    std::vector<std::string> names;
    ASSERT_TRUE(NplFile_EnumFilesInFolder(root, names, false));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".npl-copy-1-0", ".npl-copy-x-0", "dest", "source"}));
}

TEST_F(TempTree, CopyWritesEveryByteOrLeavesTheDestinationAlone)
{
    std::string big;
    // Multiplying by 7 and keeping the low byte runs through all 256 values, including zero and
    // line ends, so any treatment of the data as text would show.
    for (int i = 0; i < 5000; ++i)
        big += static_cast<char>(i * 7);
    write("big", big);
    write("dest", "keep me");

    // A missing source must be noticed before the destination is truncated or replaced.
    EXPECT_FALSE(NplFile_Copy(path("missing"), path("dest")));
    EXPECT_EQ(read("dest"), "keep me");
    EXPECT_FALSE(NplFile_Copy(path("big"), path("no/such/folder/x")));

    EXPECT_TRUE(NplFile_Copy(path("big"), path("dest")));
    EXPECT_EQ(read("dest"), big);
    write("empty", "");
    EXPECT_TRUE(NplFile_Copy(path("empty"), path("empty2")));
    EXPECT_EQ(read("empty2"), "");

    // The name is already as long as allowed, so a temporary named by adding to it could not be
    // created.
    const std::string longest(kNplFileMaxNameBytes, 'n');
    EXPECT_TRUE(NplFile_Copy(path("empty"), path(longest)));

    // A replaced file keeps its permissions; a new one gets 0644.
    const struct {
        mode_t before;
        mode_t after;
    } modes[] = {{0600, 0600}, {0640, 0640}, {0755, 0755}, {04755, 0755}, {02750, 0750}};
    // Only the nine permission bits carry over: 04755 comes back as 0755 and 02750 as 0750, so the
    // new content does not inherit a set-id bit.
    for (const auto& m : modes) {
        ASSERT_EQ(::chmod(path("dest").c_str(), m.before), 0);
        EXPECT_TRUE(NplFile_Copy(path("big"), path("dest")));
        EXPECT_EQ(modeOf(path("dest")), m.after) << std::oct << m.before;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path("empty2")), 0644u & ~mask);

    // Nothing but the copies is left behind (no temporary).
    Strings names;
    NplFile_EnumFilesInFolder(root, names, false);
    // The full listing is compared, so a leftover of the failed copies would show up as well as
    // one of the successful ones.
    EXPECT_EQ(sorted(names), (Strings{"big", "dest", "empty", "empty2", longest}));
}

// A destination that is a symbolic link (or a chain of them, relative or absolute) is written
// through: the file it leads to gets the bytes and keeps its mode, the links stay links.
TEST_F(TempTree, CopyWritesThroughLinksAtTheDestination)
{
    write("source", "new bytes");
    ASSERT_TRUE(NplFile_CreateFolder(path("real"), false));
    write("real/target", "old");
    ASSERT_EQ(::chmod(path("real/target").c_str(), 0600), 0);
    // The text of a relative link is resolved from the folder that holds the link, here the root
    // of the tree, and not from the working directory.
    ASSERT_EQ(::symlink("real/target", path("relative").c_str()), 0);
    // This link leads to the one above, so a copy through it has to follow two steps.
    ASSERT_EQ(::symlink(path("relative").c_str(), path("absolute").c_str()), 0);
    for (const char* link : {"relative", "absolute"}) {
        // Put back to the old content each time, so the second link cannot pass on the bytes
        // written through the first.
        write("real/target", "old");
        EXPECT_TRUE(NplFile_Copy(path("source"), path(link))) << link;
        EXPECT_TRUE(NplFile_PathIsSymbolicLink(path(link).c_str())) << link;
        EXPECT_EQ(read("real/target"), "new bytes") << link;
        EXPECT_EQ(modeOf(path("real/target")), 0600u) << link;
    }
    // A link to nothing yet: the file is made where it leads.
    ASSERT_EQ(::symlink("real/later", path("dangling").c_str()), 0);
    EXPECT_TRUE(NplFile_Copy(path("source"), path("dangling")));
    EXPECT_TRUE(NplFile_PathIsSymbolicLink(path("dangling").c_str()));
    EXPECT_EQ(read("real/later"), "new bytes");
    // A loop is refused, and nothing is written.
    ASSERT_EQ(::symlink("loop2", path("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", path("loop2").c_str()), 0);
    EXPECT_FALSE(NplFile_Copy(path("source"), path("loop1")));
    EXPECT_TRUE(NplFile_PathIsSymbolicLink(path("loop1").c_str()));
    // An empty result marks a chain that cannot be resolved, while a path that is no link comes
    // back unchanged.
    EXPECT_EQ(NplFile_ResolveLinkChain(path("loop1")), "");
    EXPECT_EQ(NplFile_ResolveLinkChain(path("source")), path("source"));
}

// In a sticky world-writable folder a link of another user is followed only when the
// folder's owner made it (the system's rule for links there); refused, nothing is written.
TEST_F(TempTree, CopyFollowsAnotherUsersLinkOnlyUnderTheSystemsRule)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    constexpr uid_t kNobody = 65534;
    write("source", "new bytes");
    // The copy runs as root, user 0. Only the first row is refused: its folder is sticky and
    // writable by all, and the link belongs neither to the caller nor to the folder's owner. Each
    // later row changes one of these conditions, which is enough for the link to be followed.
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared folder", 01777, 0, kNobody, false},
        {"the shared folder owner's link", 01777, kNobody, kNobody, true},
        {"own link in a shared folder", 01777, kNobody, 0, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, kNobody, true},
        {"another user's link in a sticky folder others cannot write", 01775, 0, kNobody, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = "shared" + std::to_string(n++);
        ASSERT_TRUE(NplFile_CreateFolder(path(folder), false));
        ASSERT_EQ(::chmod(path(folder).c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(path(folder).c_str(), c.folderOwner, c.folderOwner), 0);
        // Written anew for each row, since a followed link replaces its content.
        write("private", "root only");
        ASSERT_EQ(::chmod(path("private").c_str(), 0600), 0);
        const std::string link = path(folder + "/export.json");
        ASSERT_EQ(::symlink(path("private").c_str(), link.c_str()), 0);
        // lchown changes the link itself; chown would follow it and change the owner of the
        // target.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        EXPECT_EQ(NplFile_Copy(path("source"), link), c.followed) << c.name;
        EXPECT_EQ(read("private"), c.followed ? "new bytes" : "root only") << c.name;
        EXPECT_TRUE(NplFile_PathIsSymbolicLink(link.c_str())) << c.name;
        if (!c.followed) {
            // Cleared first, so that the code checked below can only come from this call.
            errno = 0;
            EXPECT_EQ(NplFile_ResolveLinkChain(link), "") << c.name;
            EXPECT_EQ(errno, EACCES) << c.name;
            Strings names;
            NplFile_EnumFilesInFolder(path(folder), names, false);
            EXPECT_EQ(names, Strings{"export.json"}) << c.name;  // no temporary left either
        }
    }
}

TEST_F(TempTree, CopyReadsAPipeToItsEndAcrossShortReads)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    // Opening a pipe blocks until both ends are open, so the writer needs a process of its own.
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = ::open(path("pipe").c_str(), O_WRONLY);
        for (int i = 0; i < 3; ++i) {
            (void)!::write(fd, "abc", 3);  // three short chunks
            // The pause lets the chunks arrive apart, so a read can return three bytes although
            // more will follow. The copy may stop only when a read returns zero, which happens
            // once the writer has exited and its end is closed.
            usleep(2000);
        }
        _exit(0);
    }
    EXPECT_TRUE(NplFile_Copy(path("pipe"), path("out")));
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(read("out"), "abcabcabc");
}

TEST_F(TempTree, CopyFolderCopiesTheTreeAndKeepsLinksAsLinks)
{
    std::system(("mkdir -p '" + path("outside") + "' '" + path("src/sub/deeper") + "'").c_str());
    write("outside/secret", "s");
    write("src/a.txt", "A");
    write("src/sub/b.txt", "B");
    // The link leads out of the source tree; a copy that followed it would bring in the content of
    // "outside".
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside").c_str(), path("src/sub/escape").c_str()));

    EXPECT_TRUE(NplFile_CopyFolder(path("src"), path("dst")));
    EXPECT_EQ(read("dst/a.txt"), "A");
    EXPECT_EQ(read("dst/sub/b.txt"), "B");
    EXPECT_TRUE(NplFile_FolderExists(path("dst/sub/deeper")));
    EXPECT_TRUE(NplFile_PathIsSymbolicLink(path("dst/sub/escape").c_str()));

    // Into an existing folder: refused, nothing copied.
    ASSERT_EQ(::mkdir(path("existing").c_str(), 0755), 0);
    EXPECT_FALSE(NplFile_CopyFolder(path("src"), path("existing")));
    Strings names;
    NplFile_EnumFilesInFolder(path("existing"), names, false);
    // An existing destination is not merged into, even when it is empty.
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(NplFile_CopyFolder(path("missing"), path("dst2")));
}

TEST_F(TempTree, CopyFolderIntoItsOwnSubfolderCopiesTheTreeOnce)
{
    std::system(("mkdir -p '" + path("src/sub") + "'").c_str());
    write("src/a", "A");
    write("src/sub/b", "B");
    // The destination lies inside the source, so a copy that met its own output would go on
    // without end. In the expected listing "sub/copy/sub" therefore holds b but no further "copy".
    EXPECT_TRUE(NplFile_CopyFolder(path("src"), path("src/sub/copy")));
    Strings paths;
    NplFile_EnumFilesInFolderWithSubFolders(path("src"), paths, true);
    EXPECT_EQ(sorted(paths), (Strings{"a", "sub", "sub/b", "sub/copy", "sub/copy/a", "sub/copy/sub", "sub/copy/sub/b"}));
}

TEST_F(TempTree, DeleteFolderRemovesTheTreeButNotWhatLinksPointAt)
{
    std::system(("mkdir -p '" + path("outside") + "' '" + path("tree/sub") + "'").c_str());
    write("outside/keep", "k");
    write("tree/sub/f", "f");
    // Both links have to go as links: this one without emptying the folder it leads to, the next
    // one although its target does not exist.
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside").c_str(), path("tree/link").c_str()));
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("gone").c_str(), path("tree/dangling").c_str()));

    EXPECT_FALSE(NplFile_DeleteFolder(""));
    // A plain file is refused, and it stays in place for the deletion that follows.
    EXPECT_FALSE(NplFile_DeleteFolder(path("tree/sub/f")));
    EXPECT_TRUE(NplFile_DeleteFolder(path("tree")));
    EXPECT_FALSE(NplFile_ItemExists(path("tree")));
    EXPECT_EQ(read("outside/keep"), "k");
}

TEST_F(TempTree, DeleteFolderReportsAFailedRemovalAfterTheWholeWalk)
{
    std::system(("mkdir -p '" + path("tree/locked") + "' '" + path("tree/open") + "'").c_str());
    write("tree/locked/f", "f");
    write("tree/open/g", "g");
    EXPECT_TRUE(withoutPrivileges([this] {
        ::chmod(path("tree/locked").c_str(), 0555);
        // Removing an entry needs write permission on its folder, so f cannot be deleted while
        // "locked" has mode 0555. The mode is put back afterwards, so the fixture can clear the
        // tree when it does not run as root.
        const bool deleted = NplFile_DeleteFolder(path("tree"));
        const bool openGone = !NplFile_ItemExists(path("tree/open"));
        ::chmod(path("tree/locked").c_str(), 0755);
        // The deletion must report the failure and still have removed the sibling folder, wherever
        // the locked one came in the walk.
        return !deleted && openGone;
    }));
}

TEST_F(TempTree, EnumFilesInFolderWithAndWithoutFolders)
{
    std::system(("mkdir -p '" + path("sub") + "'").c_str());
    write("f", "x");
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("sub").c_str(), path("link").c_str()));

    // An entry put in beforehand shows that the function appends to the list and does not clear
    // it.
    Strings names{"kept"};
    EXPECT_TRUE(NplFile_EnumFilesInFolder(root, names, false));
    // Without folders, a link that leads to a folder is still listed, as the entry itself is a
    // link.
    EXPECT_EQ(sorted(names), (Strings{"f", "kept", "link"}));
    names.clear();
    EXPECT_TRUE(NplFile_EnumFilesInFolder(root, names, true));
    // Asking for folders also brings "." and "..", which callers that walk the list have to skip.
    EXPECT_EQ(sorted(names), (Strings{".", "..", "f", "link", "sub"}));
    names.clear();
    EXPECT_FALSE(NplFile_EnumFilesInFolder(path("missing"), names, true));
    EXPECT_TRUE(names.empty());
}

TEST_F(TempTree, RecursiveListingPutsFoldersAfterTheirContentsAndSkipsIntoNoLink)
{
    std::system(("mkdir -p '" + path("t/sub/deep") + "' '" + path("outside") + "'").c_str());
    write("t/a", "a");
    write("t/sub/f", "f");
    write("t/sub/deep/g", "g");
    write("outside/x", "x");
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside").c_str(), path("t/sub/out").c_str()));
    // This link leads back to the folder being listed, so entering it would never end.
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("t").c_str(), path("t/sub/loop").c_str()));

    Strings paths;
    EXPECT_TRUE(NplFile_EnumFilesInFolderWithSubFolders(path("t"), paths, true));
    EXPECT_EQ(sorted(paths), (Strings{"a", "sub", "sub/deep", "sub/deep/g", "sub/f", "sub/loop", "sub/out"}));
    // Gives the position of a path in the unsorted result; a missing path would give the size, but
    // the comparison above has already shown that all are present.
    const auto at = [&](const char* p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
    // Contents come before their folder, so a caller can delete in list order and find each folder
    // empty when its turn comes.
    EXPECT_LT(at("sub/f"), at("sub"));
    EXPECT_LT(at("sub/deep/g"), at("sub/deep"));

    paths.clear();
    EXPECT_TRUE(NplFile_EnumFilesInFolderWithSubFolders(path("t"), paths, false));
    // Here links to folders are left out together with the folders, unlike in the listing of a
    // single folder.
    EXPECT_EQ(sorted(paths), (Strings{"a", "sub/deep/g", "sub/f"}));
}

TEST_F(TempTree, RecursiveListingFailsWhenAnySubfolderCantBeListed)
{
    std::system(("mkdir -p '" + path("t/a") + "' '" + path("t/b") + "' '" + path("t/c") + "'").c_str());
    write("t/c/f", "f");
    EXPECT_TRUE(withoutPrivileges([this] {
        ::chmod(path("t/a").c_str(), 0);
        Strings paths;
        // With mode 0 the folder "t/a" cannot be opened, even by its owner.
        const bool listed = NplFile_EnumFilesInFolderWithSubFolders(path("t"), paths, false);
        ::chmod(path("t/a").c_str(), 0755);
        // The call reports failure but still lists the rest, so the list may be partly filled when
        // the result is false.
        return !listed && paths == Strings{"c/f"};
    }));
}

TEST_F(TempTree, ReadUTF8StringStopsAtTheFirstZeroByte)
{
    std::string text = "old";
    write("empty", "");
    EXPECT_TRUE(NplFile_ReadUTF8StringFromFile(path("empty"), text));
    EXPECT_EQ(text, "");
    // The explicit length of 5 keeps the zero byte and what follows it in the file.
    write("nul", std::string("ab\0cd", 5));
    EXPECT_TRUE(NplFile_ReadUTF8StringFromFile(path("nul"), text));
    EXPECT_EQ(text, "ab");
    // Long enough that a reader working in chunks has to loop.
    std::string big(300000, 'q');
    write("big", big);
    EXPECT_TRUE(NplFile_ReadUTF8StringFromFile(path("big"), text));
    EXPECT_EQ(text, big);
    EXPECT_FALSE(NplFile_ReadUTF8StringFromFile(path("missing"), text));
    // A folder can be opened for reading on some systems, but it must not pass for an empty text.
    EXPECT_FALSE(NplFile_ReadUTF8StringFromFile(root, text));
}

TEST_F(TempTree, WriteBufferAppendsAndReportsFailures)
{
    const std::string f = path("log");
    EXPECT_TRUE(NplFile_WriteBufferToFile(f.c_str(), "ab", 2));
    // The second write goes after the first, as these functions append and do not replace.
    EXPECT_TRUE(NplFile_WriteTextToFile(f.c_str(), "cd"));
    EXPECT_EQ(read("log"), "abcd");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(f), 0644 & ~mask);

    EXPECT_FALSE(NplFile_WriteTextToFile(f.c_str(), nullptr));
    EXPECT_FALSE(NplFile_WriteTextToFile(nullptr, "x"));
    EXPECT_FALSE(NplFile_WriteBufferToFile(path("no/folder").c_str(), "x", 1));
    // Opening this Linux device works and writing to it fails with "no space left", so the error
    // has to be caught at the write or the flush.
    EXPECT_FALSE(NplFile_WriteBufferToFile("/dev/full", "x", 1));
    EXPECT_EQ(read("log"), "abcd");
}

TEST_F(TempTree, SymbolicLinkHelpers)
{
    write("target", "t");
    EXPECT_FALSE(NPlFile_CreateSymbolicLink(nullptr, path("l").c_str()));
    // The target text is stored as given and resolved from the link's own folder, so the plain
    // name reaches the file beside it.
    EXPECT_TRUE(NPlFile_CreateSymbolicLink("target", path("l").c_str()));
    EXPECT_EQ(read("l"), "t");
    // An existing link is not replaced, even by one with the same target.
    EXPECT_FALSE(NPlFile_CreateSymbolicLink("target", path("l").c_str()));
    EXPECT_TRUE(NplFile_DeleteSymbolicLink(path("l").c_str()));
    EXPECT_TRUE(NplFile_FileExists(path("target")));
    // A link that is already gone is a failure here, unlike in NplFile_Delete.
    EXPECT_FALSE(NplFile_DeleteSymbolicLink(path("l").c_str()));
    EXPECT_FALSE(NplFile_DeleteSymbolicLink(nullptr));
}

TEST_F(TempTree, AttributesAndDescriptors)
{
    write("f", "12345");
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("f").c_str(), times, 0), 0);
    EXPECT_EQ(NplFile_GetFileTime(path("f")), 1700000000);  // true epoch, whatever the time zone
    EXPECT_EQ(NplFile_GetFileSize(path("f")), 5u);
    EXPECT_EQ(NplFile_GetFileTime(path("missing")), 0);
    EXPECT_EQ(NplFile_GetFileSize(path("missing")), 0u);
    // A failed query gives the largest value, so it cannot be mistaken for a full disk.
    EXPECT_EQ(NplFile_GetFreeDiskSpace(path("missing")), ~uint64_t{0});
    EXPECT_GT(NplFile_GetFreeDiskSpace(root), 0u);

    const int fd = NplFileIo_Open(path("f"), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(NplFileIo_Seek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(NplFileIo_FileLength(fd), 5);
    // Asking for the length must not move the position, so it is still at 2; the stream version
    // below is held to the same rule.
    EXPECT_EQ(NplFileIo_Seek(fd, 0, SEEK_CUR), 2);
    ::close(fd);
    EXPECT_EQ(NplFileIo_FileLength(-1), 0);

    FILE* stream = NplFile_fopen(path("f"), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(NplFile_fseek(stream, 3, SEEK_SET), 0);
    EXPECT_EQ(NplFile_FileLength(stream), 5);
    EXPECT_EQ(NplFile_ftell(stream), 3);
    std::fclose(stream);
    EXPECT_EQ(NplFile_FileLength(nullptr), 0);
}

TEST_F(TempTree, StandardFoldersFollowTheEnvironment)
{
    {
        Environment tmp("TMPDIR", (root + "/t").c_str());
        // The separator at the end is added when the variable lacks it, so callers can append a
        // name directly.
        EXPECT_EQ(NplFile_GetTempFolder(), root + "/t/");
    }
    {
        Environment tmp("TMPDIR", nullptr);
        EXPECT_EQ(NplFile_GetTempFolder(), "/tmp/");
    }
    // Lives to the end of the test, because the data, home and cache folders below are derived
    // from it.
    Environment home("HOME", root.c_str());
    {
        Environment data("XDG_DATA_HOME", (root + "/data").c_str());
        EXPECT_EQ(NplFile_GetApplicationDataFolder(false), root + "/data");
    }
    {
        Environment data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(NplFile_GetApplicationDataFolder(false), root + "/.local/share");
        // Overrides the same variable a second time in this scope. A relative value is ignored, so
        // the result is the same fallback below the home folder as for an unset variable.
        Environment relative("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(NplFile_GetApplicationDataFolder(false), root + "/.local/share");
    }
    {
        Environment dirs("XDG_DATA_DIRS", "/srv/share:/usr/share");
        // The variable holds a list separated by colons, and its first entry is taken.
        EXPECT_EQ(NplFile_GetApplicationDataFolder(true), "/srv/share");
    }
    {
        Environment dirs("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(NplFile_GetApplicationDataFolder(true), "/usr/local/share");
    }
    EXPECT_EQ(NplFile_GetDefaultApplicationFolder(), "/opt");
    EXPECT_EQ(NplStandardFolders::HomeFolder(), root);
    {
        Environment cache("XDG_CACHE_HOME", nullptr);
        // With all domains the user's folder comes before the system-wide one, and only the user's
        // part follows the environment.
        EXPECT_EQ(NplStandardFolders::Search(NplStandardFolders::kCachesDirectory, NplStandardFolders::kAllDomains),
                  (Strings{root + "/.cache", "/var/cache"}));
    }
    {
        Environment cache("XDG_CACHE_HOME", (root + "/cache").c_str());
        EXPECT_EQ(NplStandardFolders::Search(NplStandardFolders::kCachesDirectory, NplStandardFolders::kAllDomains),
                  (Strings{root + "/cache", "/var/cache"}));
    }
    // An unknown folder number gives an empty list, so callers must check before taking the first
    // entry.
    EXPECT_TRUE(NplStandardFolders::Search(4242, NplStandardFolders::kAllDomains).empty());
}
