/*
 * Tests writing and extracting ZIP archives through CNplWrapZip and CNplWrapUnzip against real
 * files. The fixture gives each test a new folder under /tmp, and the tests build trees there, zip
 * them, and compare listings, bytes and progress reports. Archives the writer would not produce
 * come from minizip directly, from Python, or from spoiling bytes of a finished archive. The
 * command-line unzip and python3 judge some of the results, so both must be installed. A writer
 * has to be destroyed before its archive is read, hence the inner scopes around it.
 */
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/zip/CNplWrapUnzip.h"
#include "portable-core/zip/CNplWrapZip.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Report = std::tuple<std::string, uint64_t, uint64_t>;

class ZipArchive : public ::testing::Test {
protected:
    ZipArchive()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/npl-zip-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~ZipArchive() override { std::system(("rm -rf '" + root + "'").c_str()); }

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    void mkdirs(const std::string& relative) const { NplFile_CreateFolder(path(relative), true); }
    void write(const std::string& relative, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // when write returns. An existing file is emptied first.
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static int run(const std::string& command) { return std::system(command.c_str()); }

    // An archive written entry by entry with raw names, as a hostile or foreign tool may.
    void rawArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& entries,
                    int method = Z_DEFLATED) const
    {
        // Mode 0 creates the archive anew, replacing one of the same name. A failed ASSERT below
        // leaves only this helper, and the calling test goes on.
        zipFile zip = zipOpen64(archive.c_str(), 0);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, data] : entries) {
            zip_fileinfo info{};
            // Second, minute, hour, day, month counted from 0, year: noon on 1 January 2020.
            info.tmz_date = {0, 0, 12, 1, 0, 2020};
            ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                            method ? Z_DEFAULT_COMPRESSION : 0, 0),
                      ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }
    Strings listing(const std::string& relative) const
    {
        Strings paths;
        NplFile_EnumFilesInFolderWithSubFolders(path(relative), paths, true);
        // Folder enumeration has no fixed order, so the paths are sorted to be comparable with a
        // literal list.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    static size_t indexOf(const Strings& list, const std::string& item)
    {
        // An item that is not in the list gives the list's size, which is larger than any real
        // index.
        return static_cast<size_t>(std::find(list.begin(), list.end(), item) - list.begin());
    }

    std::string root;
};

} // namespace

TEST_F(ZipArchive, FolderTreeGivesTheEntriesInListingOrderAndPassesOutsideReaders)
{
    mkdirs("tree/sub");
    write("tree/a.txt", "alpha");
    write("tree/sub/b.txt", std::string(10000, 'b'));
    for (const char* base : {"", "p"}) {
        const std::string archive = path(std::string("t") + base + ".zip");
        {
            // The central directory stands at the end of a ZIP file and is written on closing, so
            // this scope must end before the archive is opened for reading.
            CNplWrapZip zip(archive);
            ASSERT_TRUE(zip.isOpen());
            EXPECT_TRUE(zip.zipFolder(path("tree"), 1, base));
        }
        const std::string prefix = *base ? std::string(base) + "/" : "";
        CNplWrapUnzip unzip(archive);
        const Strings toc = unzip.unzipTOC(false);
        // Without a base the folder's contents stand at the top and the folder itself gets no
        // entry. With base "p" there is one more entry, "p/", for the folder.
        Strings expected = {prefix + "a.txt", prefix + "sub/", prefix + "sub/b.txt"};
        if (*base)
            expected.insert(expected.begin(), prefix);
        Strings sorted = toc;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        // The order among siblings depends on the file system, but a folder's entry has to come
        // before what lies in it.
        EXPECT_LT(indexOf(toc, prefix + "sub/"), indexOf(toc, prefix + "sub/b.txt"));
        if (*base) {
            EXPECT_EQ(toc.front(), "p/");
        }

        EXPECT_EQ(run("unzip -tq '" + archive + "' >/dev/null"), 0) << archive;
        // Python checks each entry's checksum, requires deflate for folder entries too, and prints
        // the names in archive order for the comparison with toc.
        const std::string python = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                   "assert z.testzip() is None; "
                                   "assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()); "
                                   "print(','.join(z.namelist()))\" '" + archive + "' > '" + archive + ".names'";
        ASSERT_EQ(run(python), 0);
        // The names file lies beside the archive in root, so its bare file name is enough for
        // read. The clean-up removes the newline that print adds.
        std::string names = read(NplFile_GetFileName(archive) + ".names");
        NplFile_RemoveEndSpaceCharacters(names);
        std::string joined;
        for (const auto& name : toc)
            joined += (joined.empty() ? "" : ",") + name;
        EXPECT_EQ(names, joined);
    }
}

TEST_F(ZipArchive, EmptyFoldersBaseNamesAndFilters)
{
    mkdirs("empty");
    {
        CNplWrapZip zip(path("a.zip"));
        // An empty folder without a base gives no entry at all, and that counts as failure. With
        // base "e" the folder's own entry is written, so the second call succeeds on the same
        // archive.
        EXPECT_FALSE(zip.zipFolder(path("empty"), 1, ""));
        EXPECT_TRUE(zip.zipFolder(path("empty"), 1, "e"));
    }
    EXPECT_EQ(CNplWrapUnzip(path("a.zip")).unzipTOC(false), (Strings{"e/"}));

    mkdirs("tree/sub");
    write("tree/top.txt", "t");
    write("tree/sub/inner.txt", "i");
    {
        CNplWrapZip zip(path("b.zip"));
        // The filter accepts all files, yet inner.txt is missing from the result: refusing a
        // folder leaves out everything below it.
        EXPECT_TRUE(zip.zipFolder(path("tree"), 1, "", [](const std::string&, bool isFolder) { return !isFolder; }));
    }
    EXPECT_EQ(CNplWrapUnzip(path("b.zip")).unzipTOC(false), (Strings{"top.txt"}));
    {
        // The second argument of zipFolder is a switch, not a depth: with 1 the round-trip test
        // below reaches tree/sub/deeper, two levels down.
        CNplWrapZip zip(path("c.zip"));
        EXPECT_TRUE(zip.zipFolder(path("tree"), 0, ""));  // own files only
    }
    EXPECT_EQ(CNplWrapUnzip(path("c.zip")).unzipTOC(false), (Strings{"top.txt"}));
}

TEST_F(ZipArchive, FolderZipLeavesOutLinksThatLeadOutOfTheTree)
{
    mkdirs("outside");
    write("outside/secret", "s");
    mkdirs("tree");
    write("tree/own.txt", "o");
    // One link to a folder and one to a file, because a folder walk could follow either. Both are
    // left out without making zipFolder fail.
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside").c_str(), path("tree/dir-link").c_str()));
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside/secret").c_str(), path("tree/file-link").c_str()));
    {
        CNplWrapZip zip(path("l.zip"));
        EXPECT_TRUE(zip.zipFolder(path("tree"), 1, ""));
    }
    EXPECT_EQ(CNplWrapUnzip(path("l.zip")).unzipTOC(false), (Strings{"own.txt"}));
}

TEST_F(ZipArchive, ArchiveWrittenInsideTheFolderItZipsStaysFinite)
{
    mkdirs("tree");
    std::string noise;
    uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) {
        // A fixed seed and 32-bit wrap-around give the same noise on each run. The top byte is
        // taken because the low bits of such a generator repeat quickly; the first step gives
        // 1015568748, whose top byte is 60.
        x = x * 1664525u + 1013904223u;
        noise += static_cast<char>(x >> 24);  // incompressible, so the archive grows as fast as it is read
    }
    write("tree/a-noise", noise);
    {
        CNplWrapZip zip(path("tree/self.zip"));
        // The noise goes in first so that the archive already has bytes to read when it is asked
        // to take in itself.
        EXPECT_TRUE(zip.zipFile(path("tree/a-noise"), ""));
        EXPECT_TRUE(zip.zipFile(path("tree/self.zip"), ""));  // as a folder walk may meet it
    }
    EXPECT_EQ(run("unzip -tq '" + path("tree/self.zip") + "' >/dev/null"), 0);
    // The noise once and a copy of the archive so far come to roughly twice the noise. Reading on
    // into freshly written data would pass three times.
    EXPECT_LT(NplFile_GetFileSize(path("tree/self.zip")), 3 * noise.size());
}

TEST_F(ZipArchive, ZipFileReportsProgressPerChunk)
{
    write("empty", "");
    write("big", std::string(4097, 'x'));
    std::vector<Report> reports;
    {
        CNplWrapZip zip(path("p.zip"), 0, 9, [&](const std::string& name, uint64_t done, uint64_t total) {
            reports.emplace_back(NplFile_GetFileName(name), done, total);
        });
        EXPECT_TRUE(zip.zipFile(path("empty"), ""));
        // The base is put before the file name, but no entries are made for "a/" or "a/b/".
        EXPECT_TRUE(zip.zipFile(path("big"), "a/b"));
        // A missing file and a folder are both refused, with no report and no entry, and the
        // archive stays usable.
        EXPECT_FALSE(zip.zipFile(path("missing"), ""));
        EXPECT_FALSE(zip.zipFile(root, ""));
    }
    // The first report comes before any byte is read, then one follows each chunk of up to 4096
    // bytes: 4097 bytes give 0, 4096 and 4097. The empty file has only the first.
    EXPECT_EQ(reports, (std::vector<Report>{{"empty", 0, 0}, {"big", 0, 4097}, {"big", 4096, 4097}, {"big", 4097, 4097}}));
    EXPECT_EQ(CNplWrapUnzip(path("p.zip")).unzipTOC(false), (Strings{"empty", "a/b/big"}));

    // The parent folder does not exist and is not created. The object can still be called and
    // answers false.
    CNplWrapZip failed(path("no/such/folder.zip"));
    EXPECT_FALSE(failed.isOpen());
    EXPECT_FALSE(failed.zipFile(path("big"), ""));
}

TEST_F(ZipArchive, ExtractionRoundTripsContentAndDates)
{
    mkdirs("tree/sub/deeper");
    write("tree/a.txt", "alpha");
    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary += static_cast<char>(i * 31);
    write("tree/sub/bin", binary);
    // Set before zipping: a file extracted without its stored date would carry the current time
    // instead.
    const struct timespec when[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, path("tree/a.txt").c_str(), when, 0);
    {
        CNplWrapZip zip(path("r.zip"));
        ASSERT_TRUE(zip.zipFolder(path("tree"), 1, ""));
    }
    std::vector<Report> reports;
    // While extracting, the name reported is the path of the file being written, not the entry's
    // name, as the comparison below relies on.
    CNplWrapUnzip unzip(path("r.zip"), [&](const std::string& name, uint64_t done, uint64_t total) {
        reports.emplace_back(name, done, total);
    });
    ASSERT_TRUE(unzip.unzipAll(path("out")));
    EXPECT_EQ(read("out/a.txt"), "alpha");
    EXPECT_EQ(read("out/sub/bin"), binary);
    EXPECT_TRUE(NplFile_FolderExists(path("out/sub/deeper")));
    EXPECT_EQ(NplFile_GetFileTime(path("out/a.txt")), 1600000000);  // DOS times are even seconds
    EXPECT_EQ(listing("out"), (Strings{"a.txt", "sub", "sub/bin", "sub/deeper"}));
    // 0, then after every read, the last one (of no bytes) included.
    std::vector<Report> bin;
    for (const auto& r : reports)
        if (std::get<0>(r) == path("out/sub/bin"))
            bin.push_back(r);
    // The reads end at 4096, 8192, 12288, 16384 and 20000. With the 0 before them and the empty
    // read after them that makes seven reports.
    ASSERT_EQ(bin.size(), 7u);  // 0, five reads of up to 4096 bytes, the end
    EXPECT_EQ(bin.front(), (Report{path("out/sub/bin"), 0, 20000}));
    EXPECT_EQ(bin[5], (Report{path("out/sub/bin"), 20000, 20000}));
    EXPECT_EQ(bin[6], bin[5]);

    EXPECT_FALSE(unzip.unzipFile("missing", path("out2")));
    EXPECT_TRUE(unzip.unzipFile("a.txt", path("out2")));
    EXPECT_EQ(read("out2/a.txt"), "alpha");

    // Extracting over an existing file replaces its bytes and keeps its permissions, but not
    // its set-user-id and set-group-id bits, which belonged to the old content.
    const struct {
        mode_t before;
        mode_t after;
    } modes[] = {{0600, 0600}, {04755, 0755}, {02750, 0750}, {06711, 0711}};
    for (const auto& m : modes) {
        write("out2/a.txt", "older");
        // After the write, not before it: the system may clear the set-id bits when a file's
        // content is changed, and the case would then test nothing.
        ASSERT_EQ(::chmod(path("out2/a.txt").c_str(), m.before), 0);
        EXPECT_TRUE(unzip.unzipFile("a.txt", path("out2")));
        EXPECT_EQ(read("out2/a.txt"), "alpha");
        struct stat status;
        ASSERT_EQ(::stat(path("out2/a.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, m.after) << std::oct << m.before;
    }

    // An archive that cannot be opened shows up as false or an empty listing from the calls, not
    // as an exception from the constructor.
    EXPECT_FALSE(CNplWrapUnzip(path("missing.zip")).unzipAll(path("out3")));
    EXPECT_TRUE(CNplWrapUnzip(path("missing.zip")).unzipTOC(true).empty());
}

TEST_F(ZipArchive, BackslashNamesAndOneSeparatorPerArchive)
{
    rawArchive(path("s.zip"), {{"a\\b.txt", "ab"}, {"c/d.txt", "cd"}, {"f\\g", "fg"}});
    CNplWrapUnzip toc(path("s.zip"));
    // With true, backslashes are listed as slashes; with false, names come as stored.
    EXPECT_EQ(toc.unzipTOC(true), (Strings{"a/b.txt", "c/d.txt", "f/g"}));
    EXPECT_EQ(toc.unzipTOC(false), (Strings{"a\\b.txt", "c/d.txt", "f\\g"}));

    // With 1 as the third argument, the backslash in the first name and the slash in the second do
    // not go together. Extraction fails at c/d.txt, keeps a/b.txt, which was already written, and
    // does not create c.
    CNplWrapUnzip strict(path("s.zip"), {}, 1);
    EXPECT_FALSE(strict.unzipAll(path("strict")));
    EXPECT_EQ(read("strict/a/b.txt"), "ab");
    EXPECT_FALSE(NplFile_ItemExists(path("strict/c")));

    EXPECT_TRUE(CNplWrapUnzip(path("s.zip")).unzipAll(path("loose")));
    EXPECT_EQ(listing("loose"), (Strings{"a", "a/b.txt", "c", "c/d.txt", "f", "f/g"}));
}

TEST_F(ZipArchive, HostileNamesAreRefusedAndWriteNothingOutside)
{
    mkdirs("dest");
    mkdirs("outside");
    write("outside/victim", "original");
    // These links stand in the destination before extraction, so a harmless-looking name such as
    // "link/victim" would lead outside.
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside").c_str(), path("dest/link").c_str()));
    ASSERT_TRUE(NPlFile_CreateSymbolicLink(path("outside/victim").c_str(), path("dest/file-link").c_str()));

    const struct {
        const char* name;
    } cases[] = {
        {"../x"},      {"a/../../x"}, {"..\\x"},          {"/tmp/npl-zip-absolute"}, {"link/victim"},
        {"link/new"},  {"link/"},     {"link\\sub\\new"}, {""},
    };
    // One name per archive, so that each has to be refused on its own account and not because an
    // earlier entry failed.
    for (const auto& c : cases) {
        const std::string archive = path("h.zip");
        rawArchive(archive, {{c.name, "evil"}});
        CNplWrapUnzip unzip(archive);
        EXPECT_FALSE(unzip.unzipAll(path("dest"))) << c.name;
    }
    EXPECT_EQ(read("outside/victim"), "original");
    Strings outside;
    NplFile_EnumFilesInFolder(path("outside"), outside, false);
    EXPECT_EQ(outside, Strings{"victim"});
    // Where "../x" and "a/../../x" would land if their dots were followed from dest: root/x.
    EXPECT_FALSE(NplFile_ItemExists(path("x")));
    EXPECT_FALSE(NplFile_ItemExists("/tmp/npl-zip-absolute"));

    // A file entry over a link replaces the link itself, never its target.
    rawArchive(path("l.zip"), {{"file-link", "replaced"}});
    EXPECT_TRUE(CNplWrapUnzip(path("l.zip")).unzipAll(path("dest")));
    EXPECT_EQ(read("outside/victim"), "original");
    EXPECT_FALSE(NplFile_PathIsSymbolicLink(path("dest/file-link").c_str()));
    EXPECT_EQ(read("dest/file-link"), "replaced");
}

TEST_F(ZipArchive, BadChecksumFailsAndKeepsTheFileThatWasThere)
{
    const std::string marker = "MARKER-0123456789-MARKER";
    rawArchive(path("c.zip"), {{"f.txt", marker}}, 0);  // stored, so the bytes can be spoiled
    std::string bytes = read("c.zip");
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Seven characters into the marker is its first 0, which becomes 1. The length stays right, so
    // only the checksum can show the change.
    bytes[at + 7] ^= 0x01;
    write("c.zip", bytes);

    mkdirs("dest");
    write("dest/f.txt", "before");
    EXPECT_FALSE(CNplWrapUnzip(path("c.zip")).unzipAll(path("dest")));
    // The old content can survive only if f.txt is not touched before the new data has passed its
    // checksum.
    EXPECT_EQ(read("dest/f.txt"), "before");
    EXPECT_EQ(listing("dest"), Strings{"f.txt"});  // no partial file left
}

TEST_F(ZipArchive, DataThatBreaksOffMidwayFailsTheEntry)
{
    // Varied numbers keep the text from compressing to almost nothing: the deflated data must
    // reach well past the 140 bytes touched below.
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    rawArchive(path("d.zip"), {{"f.txt", text}});
    std::string bytes = read("d.zip");
    const size_t data = 30 + 5;  // local header, then the name "f.txt"
    // The first 100 bytes of compressed data stay intact, so decoding starts normally and meets
    // the damage after output has begun.
    for (size_t i = data + 100; i < data + 140; ++i)
        bytes[i] = static_cast<char>(0xFF);
    write("d.zip", bytes);

    EXPECT_FALSE(CNplWrapUnzip(path("d.zip")).unzipAll(path("dest")));
    EXPECT_EQ(listing("dest"), Strings{});
}

TEST_F(ZipArchive, ExtractionStopsAtTheSizeLimit)
{
    rawArchive(path("big.zip"), {{"one", std::string(6000, 'a')}, {"two", std::string(6000, 'b')}});
    CNplWrapUnzip unzip(path("big.zip"));
    // Neither entry is over 10000 bytes by itself. The limit covers their sum, 12000, so the first
    // is kept whole and the second leaves nothing behind.
    unzip.setExtractionLimit(10000);
    EXPECT_FALSE(unzip.unzipAll(path("dest")));
    EXPECT_EQ(read("dest/one"), std::string(6000, 'a'));
    EXPECT_EQ(listing("dest"), Strings{"one"});
}

TEST_F(ZipArchive, LinkEntriesAreRefused)
{
    // Python's zipfile writes a link as Unix tools do: the mode in the upper external bits.
    const std::string python =
        "python3 -c \"import sys, zipfile, stat; z = zipfile.ZipFile(sys.argv[1], 'w'); "
        "z.writestr('plain.txt', 'ok'); i = zipfile.ZipInfo('evil-link'); i.create_system = 3; "
        "i.external_attr = (stat.S_IFLNK | 0o777) << 16; z.writestr(i, '/etc/passwd'); z.close()\" '" +
        path("l.zip") + "'";
    ASSERT_EQ(run(python), 0);
    CNplWrapUnzip unzip(path("l.zip"));
    EXPECT_FALSE(unzip.unzipAll(path("dest")));
    // The ordinary entry stands before the link and stays extracted, although the call as a whole
    // reports failure.
    EXPECT_EQ(read("dest/plain.txt"), "ok");
    EXPECT_FALSE(NplFile_ItemExists(path("dest/evil-link")));
    EXPECT_FALSE(NplFile_PathIsSymbolicLink(path("dest/evil-link").c_str()));
}
