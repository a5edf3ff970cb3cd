/*
 * Checks the functions that work on the text of a path: joining, splitting, extensions, file
 * names, trimming and file URLs. Most tests walk a table of inputs and expected outputs, with the
 * edge cases (empty text, the root, repeated or trailing separators) as rows beside the ordinary
 * ones. Only the absolute-path and relative-URL checks depend on the running system, through real
 * folders and the working directory.
 */
#include "portable-core/files/PortableFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct Case {
    const char* in;
    const char* out;
};

} // namespace

TEST(PathTexts, AddPathComponentPutsExactlyOneSeparatorAtTheSeam)
{
    // An empty folder adds no separator, so the result stays relative, whereas an empty component
    // still leaves "a/". When both sides bring a separator, one is dropped.
    const struct {
        const char* folder;
        const char* component;
        const char* joined;
    } cases[] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a/"},
                 {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"/", "x", "/x"}, {"", "", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NplFile_AddPathComponent(c.folder, c.component), c.joined) << c.folder << " + " << c.component;
}

TEST(PathTexts, FolderPathAndFileNameTable)
{
    // Trailing separators are ignored before the last component is cut off, so "/a/b/" gives "/a"
    // and not "/a/b". The root is its own parent, and a bare name has an empty one.
    const Case folders[] = {{"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", ""},
                            {"", ""},           {"a//b", "a"},   {"/a/b//", "/a"}, {"//a", "/"}};
    for (const auto& c : folders)
        EXPECT_EQ(NplFile_GetFolderPath(c.in), c.out) << c.in;

    // A trailing separator does not make the name empty, and a path made only of separators is
    // named "/".
    const Case names[] = {{"/a/b.txt", "b.txt"}, {"/a/b/", "b"}, {"b", "b"}, {"/", "/"}, {"", ""}, {"//", "/"}};
    for (const auto& c : names)
        EXPECT_EQ(NplFile_GetFileName(c.in), c.out) << c.in;
}

TEST(PathTexts, ExtensionsAreTakenFromTheLastComponentOnly)
{
    // A name that starts with its only dot is all extension, a final dot gives none, and the dot
    // of a folder, as in "a.b/c", does not count.
    const Case extensions[] = {{"a/b.tar.gz", ".gz"}, {"a/.profile", ".profile"}, {"a/b.", ""},
                               {"a.b/c", ""},         {"x/.hidden", ".hidden"},   {"x/name.", ""}};
    for (const auto& c : extensions)
        EXPECT_EQ(NplFile_GetExtension(c.in), c.out) << c.in;

    EXPECT_EQ(NplFile_SetExtension("a/b.txt", ".json"), "a/b.json");
    EXPECT_EQ(NplFile_SetExtension("a/b", ".json"), "a/b.json");
    // Without an extension in the last component the new one is appended; the dot in "a.d" must
    // not be taken for the place to cut.
    EXPECT_EQ(NplFile_SetExtension("a.d/b", ".json"), "a.d/b.json");
}

TEST(PathTexts, SplitAndJoinRoundTrip)
{
    EXPECT_EQ(NplFile_SplitPath("/a/b/c"), (Strings{"/", "a", "b", "c"}));
    EXPECT_EQ(NplFile_SplitPath("a/b/"), (Strings{"a", "b"}));
    EXPECT_EQ(NplFile_SplitPath("/"), (Strings{"/"}));
    EXPECT_EQ(NplFile_SplitPath(""), Strings{});
    // The split happens at '/' only, so a backslash stays part of its component.
    EXPECT_EQ(NplFile_SplitPath("C:\\"), (Strings{"C:\\"}));
    EXPECT_EQ(NplFile_SplitPath("C:\\/x"), (Strings{"C:\\", "x"}));

    // The root is kept as a component of its own, which lets the join restore the leading
    // separator without doubling it.
    for (const char* path : {"/a/b", "a/b/c", "/x", "name"})
        EXPECT_EQ(NplFile_JoinComponents(NplFile_SplitPath(path), ""), path);
    EXPECT_EQ(NplFile_JoinComponents({"b", "c"}, "/base/"), "/base/b/c");
}

TEST(PathTexts, MakeValidFilenameLeavesOneHarmlessName)
{
    // A slash becomes '-', while colons, control characters and a leading dot become '_'. So
    // "../../etc/passwd" loses only its first dot and its slashes and remains a single name. Other
    // printable text stays as it is.
    const Case cases[] = {
        {"a/b:c", "a-b_c"},     {".", "_"},  {"..", "_."},         {".hidden", "_hidden"},
        {"tab\there", "tab_here"}, {"del\x7f", "del_"}, {"Mic (USB) é", "Mic (USB) é"},
        {"../../etc/passwd", "_.-..-etc-passwd"}, {"", "_"},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        NplFile_MakeValidFilename(name);
        EXPECT_EQ(name, c.out) << c.in;
    }

    // The length is given because a plain literal would end at the zero byte.
    std::string withNul("a\0b", 3);
    NplFile_MakeValidFilename(withNul);
    EXPECT_EQ(withNul, "a_b");

    // Capped without splitting the two-byte "é" that straddles the limit.
    std::string longName = std::string(kNplFileMaxNameBytes - 1, 'x') + "é";
    NplFile_MakeValidFilename(longName);
    // The input is one byte over the cap. A cut exactly at the cap would keep half of the last
    // character, so the whole character goes.
    EXPECT_EQ(longName, std::string(kNplFileMaxNameBytes - 1, 'x'));

    // Only continuation bytes, longer than the cap: nothing is left to keep.
    std::string continuations(kNplFileMaxNameBytes + 45, '\x80');
    NplFile_MakeValidFilename(continuations);
    EXPECT_EQ(continuations, "_");
}

TEST(PathTexts, TrimmingFunctions)
{
    const struct {
        // The functions edit the string in place and share one signature, so a single loop can run
        // them all.
        void (*trim)(std::string&);
        const char* in;
        const char* out;
    } cases[] = {
        {NplFile_RemoveStartPeriodCharacters, "...", ""},
        {NplFile_RemoveStartPeriodCharacters, "..a.", "a."},
        {NplFile_RemoveEndPeriodCharacters, "a.b..", "a.b"},
        {NplFile_RemoveEndPeriodCharacters, "..", ""},
        {NplFile_RemoveEndSpaceCharacters, "a b \t\n\v\f\r", "a b"},
        {NplFile_RemoveEndSpaceCharacters, " \t", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        c.trim(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(PathTexts, FileURLsEncodeComponentsAndAnchorRelativePathsAtTheWorkingDirectory)
{
    EXPECT_EQ(NplFile_GetURL("/tmp/a b"), "file:///tmp/a%20b");
    EXPECT_EQ(NplFile_GetURL("/Users/a b/c.txt"), "file:///Users/a%20b/c.txt");
    // '%' is encoded so that decoding gives the same path back, and '#' and '?' because they would
    // otherwise start a fragment or a query. The separators stay.
    EXPECT_EQ(NplFile_GetURL("/x/100%/#?"), "file:///x/100%25/%23%3F");
    EXPECT_EQ(NplFile_GetURL("/"), "file:///");
    EXPECT_EQ(NplFile_GetURL(""), "");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Built with the same function, so special characters in the working directory are encoded
    // alike on both sides.
    const std::string expected = NplFile_GetURL(std::string(cwd) + "/rel/x");
    EXPECT_EQ(NplFile_GetURL("rel/x"), expected);
    EXPECT_NE(expected, "file:///rel/x");
}

TEST(PathTexts, AbsoluteFilePathResolvesLinksOrGivesEmpty)
{
    EXPECT_EQ(NplFile_GetAbsoluteFilePath("/"), "/");
    // Compared with the resolved "/tmp" and not with the literal text, since that folder may
    // itself be a link on some systems.
    EXPECT_EQ(NplFile_GetAbsoluteFilePath("/tmp/../tmp/./"), NplFile_GetAbsoluteFilePath("/tmp"));
    EXPECT_EQ(NplFile_GetAbsoluteFilePath("/no/such/path/here"), "");
    EXPECT_EQ(NplFile_GetAbsoluteFilePath(""), "");
}
