#include "app-services/NVTSDownloadedFileHandler.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "appkit/Simulation.h"
#include "portable-core/files/PortableFileSystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using AppServicesTest::Root;
using Handler = NVTSDownloadedFileHandler;

namespace {

class DownloadedFileHandler : public ::testing::Test {
protected:
    DownloadedFileHandler()
    {
        AppServicesTest::EnsureApp();
        char pattern[] = "/tmp/downloaded-file-handler-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~DownloadedFileHandler() override { NplFile_DeleteFolder(root); }

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        NplFile_CreateFolder(NplFile_GetFolderPath(path(relative)), true);
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> listing(const std::string& relative) const
    {
        std::vector<std::string> names;
        NplFile_EnumFilesInFolderWithSubFolders(path(relative), names, true);
        std::sort(names.begin(), names.end());
        return names;
    }
    // An archive made by Python's zipfile; entries as make_zip.py reads them.
    void zip(const std::string& relative, const QJsonArray& entries) const
    {
        const int code = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QString::fromStdString(AppServicesTest::HelperPath("make_zip.py")), QString::fromStdString(path(relative)),
             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
        ASSERT_EQ(code, 0);
    }
    static QJsonObject file(const char* name, const char* data) { return {{"name", name}, {"data", data}}; }

    std::string root;
};

ItemExtension2HandlerMap recordingHandlers(std::vector<std::string>& seen, int componentResult = 0)
{
    ItemExtension2HandlerMap handlers;
    handlers[".component"] = [&seen, componentResult](const std::string& p, ItemInfo& info) {
        seen.push_back(NplFile_GetFileName(p) + "@" + info.name);
        return componentResult;
    };
    handlers[".xml"] = [&seen](const std::string& p, ItemInfo&) {
        seen.push_back(NplFile_GetFileName(p));
        return 0;
    };
    handlers[".pkg"] = nullptr;
    return handlers;
}

}  // namespace

TEST_F(DownloadedFileHandler, FoldersOfTheUserAndTheTilde)
{
    const std::string home = Root() + "/HOME";
    EXPECT_EQ(Handler::GetAudioUnitPath(), Root() + "/XDG_DATA_HOME/Audio/Plug-Ins/Components");
    EXPECT_EQ(Handler::GetAudioPresetPath(), Root() + "/XDG_DATA_HOME/Audio/Presets");
    EXPECT_FALSE(NplFile_ItemExists(Handler::GetAudioPresetPath()));  // not created
    EXPECT_EQ(Handler::ResolveTildeForUserFolder("~"), home + "/");
    EXPECT_EQ(Handler::ResolveTildeForUserFolder("~/Music"), home + "/Music");
    EXPECT_EQ(Handler::ResolveTildeForUserFolder("~Music"), home + "/Music");
    EXPECT_EQ(Handler::ResolveTildeForUserFolder("/abs/path"), "/abs/path");
    EXPECT_EQ(Handler::ResolveTildeForUserFolder(""), "");
    EXPECT_STREQ(getCharArrayFromBool(true), "true");
}

TEST_F(DownloadedFileHandler, ArchivesUnpackAndDispatchTheirTopLevel)
{
    zip("both.zip", {file("Synth.component/Contents/Info.plist", "<plist/>"), file("Synth.component/Contents/MacOS/Synth", "bin"),
                     file("My Preset.XML", "<preset/>")});
    ASSERT_TRUE(Handler::UnzipAllFilesFromArchive(path("both.zip"), path("out")));
    EXPECT_EQ(read("out/Synth.component/Contents/MacOS/Synth"), "bin");
    std::vector<std::string> seen;
    ItemInfo info{"dest", "Synth", "", "1.0"};
    EXPECT_EQ(Handler::ProcessUnzippedItem(path("out"), info, recordingHandlers(seen)), 0);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"My Preset.XML", "Synth.component@Synth"}));

    // A text file alongside gives -1 whatever the listing order; alone as well; empty too.
    write("out/Readme.txt", "read me");
    seen.clear();
    EXPECT_EQ(Handler::ProcessUnzippedItem(path("out"), info, recordingHandlers(seen)), -1);
    zip("text.zip", {file("Readme.txt", "hello")});
    ASSERT_TRUE(Handler::UnzipAllFilesFromArchive(path("text.zip"), path("text")));
    EXPECT_EQ(Handler::ProcessUnzippedItem(path("text"), info, recordingHandlers(seen)), -1);
    NplFile_CreateFolder(path("empty"), true);
    EXPECT_EQ(Handler::ProcessUnzippedItem(path("empty"), info, recordingHandlers(seen)), -1);
    EXPECT_EQ(Handler::ProcessUnzippedItem(path("missing"), info, recordingHandlers(seen)), -1);

    // The last non-zero code wins; an empty handler gives -1; the extension is lower-cased.
    seen.clear();
    NplFile_CreateFolder(path("codes/A.COMPONENT"), true);
    EXPECT_EQ(Handler::ProcessItem(path("codes/A.COMPONENT"), info, recordingHandlers(seen, 20)), 20);
    EXPECT_EQ(seen, std::vector<std::string>{"A.COMPONENT@Synth"});
    write("codes/setup.pkg", "pkg");
    EXPECT_EQ(Handler::ProcessItem(path("codes/setup.pkg"), info, recordingHandlers(seen)), -1);
}

TEST_F(DownloadedFileHandler, HostileArchivesWriteNothingOutside)
{
    NplFile_CreateFolder(path("outside"), true);
    write("outside/victim", "original");
    const struct {
        const char* what;
        QJsonObject entry;
    } cases[] = {
        {"climbing name", file("../outside/victim", "evil")},
        {"deep climb", file("a/../../outside/victim", "evil")},
        {"absolute name", {{"name", QString::fromStdString(path("outside/victim"))}, {"data", "evil"}}},
        {"link entry", {{"name", "link"}, {"link", QString::fromStdString(path("outside"))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NplFile_DeleteFolder(path("unpack"));
        zip("hostile.zip", {file("ok.xml", "<ok/>"), c.entry, file("later.xml", "<later/>")});
        EXPECT_FALSE(Handler::UnzipAllFilesFromArchive(path("hostile.zip"), path("unpack")));
        EXPECT_EQ(read("outside/victim"), "original");
        EXPECT_EQ(listing("outside"), std::vector<std::string>{"victim"});
        EXPECT_FALSE(NplFile_PathIsSymbolicLink(path("unpack/link").c_str()));
        EXPECT_FALSE(NplFile_ItemExists(path("unpack/later.xml")));
    }
    EXPECT_FALSE(Handler::UnzipAllFilesFromArchive(path("no-such.zip"), path("unpack2")));
}

TEST_F(DownloadedFileHandler, CopiesReplaceBundlesAndFilesAtomically)
{
    write("v1/Synth.component/Contents/old-only", "1");
    write("v1/Synth.component/Contents/Info.plist", "version 1");
    write("v2/Synth.component/Contents/Info.plist", "version 2");
    const std::string components = path("Components");

    EXPECT_TRUE(Handler::CopyItemToFolder(path("v1/Synth.component"), components, true, true, ~0UL));
    EXPECT_EQ(read("Components/Synth.component/Contents/Info.plist"), "version 1");
    // Both flags off: the installed item stays.
    EXPECT_FALSE(Handler::CopyItemToFolder(path("v2/Synth.component"), components, false, false, 0));
    EXPECT_EQ(read("Components/Synth.component/Contents/Info.plist"), "version 1");
    // A second install replaces the first as a whole, with the keep flag too.
    EXPECT_TRUE(Handler::CopyItemToFolder(path("v2/Synth.component"), components, true, true, ~0UL));
    EXPECT_EQ(listing("Components"),
              (std::vector<std::string>{"Synth.component", "Synth.component/Contents",
                                        "Synth.component/Contents/Info.plist"}));
    EXPECT_EQ(read("Components/Synth.component/Contents/Info.plist"), "version 2");

    // A preset under another name: moved beside its source first, then copied.
    write("d/download.xml", "preset 1");
    EXPECT_TRUE(Handler::CopyItemToPath(path("d/download.xml"), path("Presets/My Preset.xml"), true, false, 5000));
    EXPECT_TRUE(NplFile_FileExists(path("d/My Preset.xml")));
    EXPECT_FALSE(NplFile_ItemExists(path("d/download.xml")));
    write("d2/download.xml", "preset 2");
    EXPECT_TRUE(Handler::CopyItemToPath(path("d2/download.xml"), path("Presets/My Preset.xml"), true, false, 5000));
    EXPECT_EQ(read("Presets/My Preset.xml"), "preset 2");
    EXPECT_EQ(listing("Presets"), std::vector<std::string>{"My Preset.xml"});

    // A missing source fails and keeps what is installed.
    EXPECT_FALSE(Handler::CopyItemToFolder(path("v3/Synth.component"), components, true, true, 0));
    EXPECT_EQ(read("Components/Synth.component/Contents/Info.plist"), "version 2");
}

TEST_F(DownloadedFileHandler, ACopyThatFailsMidwayKeepsTheOldItem)
{
    write("Presets/Big.xml", "installed");
    write("new/Big.xml", std::string(1 << 20, 'x'));
    // The file-size limit binds every user: the copy breaks off after 64 KiB.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool copied = Handler::CopyItemToFolder(path("new/Big.xml"), path("Presets"), true, false, 5000);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(copied);
    EXPECT_EQ(read("Presets/Big.xml"), "installed");
    EXPECT_EQ(listing("Presets"), std::vector<std::string>{"Big.xml"});
}

TEST_F(DownloadedFileHandler, IndividualFoldersAndTheLauncher)
{
    write("t/f.zip", "zip");
    NplFile_CreateFolder(path("t/f.zip_1.dir"), true);
    EXPECT_EQ(Handler::MoveFileToIndividualFolder(path("t/f.zip")), path("t/f.zip_2.dir/f.zip"));
    EXPECT_EQ(read("t/f.zip_2.dir/f.zip"), "zip");

    AppKitSimulation::recordOpenedItems(true);
    EXPECT_TRUE(Handler::OpenFile(path("t/f.zip_2.dir/f.zip")));
    EXPECT_FALSE(Handler::OpenFile(path("t/absent.pkg")));
    EXPECT_EQ(AppKitSimulation::openedItems(), std::vector<std::string>{path("t/f.zip_2.dir/f.zip")});
    AppKitSimulation::recordOpenedItems(false);
}
