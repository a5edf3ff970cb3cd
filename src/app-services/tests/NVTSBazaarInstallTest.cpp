// Installing finished store downloads: archives made by Python's zipfile, the size check, the
// destination rules, atomic replacement, sanitised names and installers opened only when the
// user agreed. Dialogs are answered by the test.
#include "app-services/NVTSBazaarHelper.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "appkit/Simulation.h"
#include "device-support/NVTSSharedNames.h"
#include "portable-core/files/PortableFileSystem.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "store/NVBZDownloadManager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Drives the handling of finished store downloads without a server or a browser: a test puts a
// file or an archive into the download folder, registers its metadata with the helper and emits
// the download manager's finished signal itself. The helper does its work during that emit, so
// dialogs, installed files and preferences can be checked on the next line. This subclass replaces
// the two points that need a user or end the program, the dialog and the restart request, and
// records both. The fixture empties the download and install folders before each test, because
// they lie under one private root that all tests share.
class AnsweringHelper : public NVTSBazaarHelper {
public:
    using NVTSBazaarHelper::NVTSBazaarHelper;
    // The three texts the tests compare; the other two arguments of runDialog are dropped.
    struct Dialog {
        QString headline;
        QString description;
        QString acceptTitle;
    };
    std::vector<Dialog> dialogs;
    // Given to every dialog alike, so by default the restart offered after a plug-in installation
    // is accepted as well.
    bool answer = true;
    int restarts = 0;

protected:
    bool runDialog(const QString& headline, const QString& description, const QString& acceptTitle, const QString&,
                   const QString&) override
    {
        // Recorded before the answer is returned, in the order shown; lastDialog and errorCode
        // rely on the newest being at the back.
        dialogs.push_back({headline, description, acceptTitle});
        return answer;
    }
    bool requestRestart() override
    {
        // Counts the request instead of restarting, so the test process lives on to check the
        // result.
        ++restarts;
        return false;
    }
};

// Reads in binary, so the size and contents match the file byte for byte. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // An ofstream creates the file but not its folders.
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller reports it as downloaded.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns paths relative to the folder, sorted because directory iteration has no fixed order.
// Folders are entries of their own: a file b in a folder a gives "a" and "a/b". A missing folder
// sets the error code instead of throwing and gives an empty list, just like an empty one.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class BazaarInstall : public ::testing::Test {
protected:
    BazaarInstall()
    {
        // Has to come first: it points $HOME and the XDG folders into the private root. Without it
        // the remove_all calls below could reach the real audio folders of whoever runs the tests.
        AppServicesTest::EnsureApp();
        // The folder that "~" in a store destination is expected to stand for.
        home = AppServicesTest::Root() + "/HOME";
        downloads = AppServicesTest::Root() + "/downloads";
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        // Music goes as a whole because some tests put a symlink into it. remove_all deletes the
        // link itself and does not follow it.
        for (const std::string& folder : {NVTSDownloadedFileHandler::GetAudioUnitPath(),
                                          NVTSDownloadedFileHandler::GetAudioPresetPath(), home + "/Music"})
            fs::remove_all(folder);
        // The first argument is the store client. It can be null because nothing here signs in or
        // asks the store; downloads are only reported as finished.
        helper = std::make_unique<AnsweringHelper>(nullptr, QString::fromStdString(downloads), QString());
    }
    // The recording is switched by a static call and would outlast the fixture, so it is turned
    // off after each test, whether or not that test turned it on.
    ~BazaarInstall() override { AppKitSimulation::recordOpenedItems(false); }

    // An archive made by Python's zipfile in the download folder; returns its bytes.
    std::string zip(const std::string& name, const QJsonArray& entries) const
    {
        const std::string path = downloads + "/" + name;
        // Blocks until the script has ended, so the archive is complete when it is read back
        // below.
        const int code = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QString::fromStdString(AppServicesTest::HelperPath("make_zip.py")), QString::fromStdString(path),
             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
        EXPECT_EQ(code, 0);
        return readFile(path);
    }
    // One archive entry in the form make_zip.py takes: the path inside the archive and its
    // contents.
    static QJsonObject file(const char* name, const char* data) { return {{"name", name}, {"data", data}}; }

    // As the download manager reports a finished download of the file in the download folder.
    void finish(const std::string& name, const std::string& bytes, const std::string& product,
                const std::string& destination, NVBZDownloadCommon::SupportedFileTypes type = NVBZDownloadCommon::Vst,
                int64_t sizeOffset = 0)
    {
        NVBZ::DownloadInfo info;
        // Not fetched: the file already lies in the download folder.
        info.direct_link = "http://127.0.0.1/" + name;
        // bytes must be the contents of the file on disk for the size to be right. A negative
        // offset is converted to unsigned and the sum wraps round to the wanted value: 4 bytes
        // with offset -1 give 3.
        info.file_size = bytes.size() + sizeOffset;
        info.product_name = product;
        info.version_number = "1.2";
        info.mac_destination_path = destination;
        // Has to precede the signal, because the handler looks the download up by its item id and
        // merely logs an id it does not know. All calls use the same id, so each one must replace
        // the info of the one before.
        helper->cacheDownloadInfoAndGetDisplayName("item", info, type);
        emit helper->getDownloadManager()->downloadFinished(QStringLiteral("item"),
                                                            QString::fromStdString(downloads + "/" + name));
    }
    // Gives an empty string when nothing was shown, so a comparison fails instead of reading the
    // back of an empty vector.
    QString lastDialog() const { return helper->dialogs.empty() ? QString() : helper->dialogs.back().headline; }
    QString errorCode() const
    {
        // An empty result means that the last dialog was no failure message, or that there was
        // none. An earlier failure followed by another dialog is not reported.
        if (helper->dialogs.empty() || helper->dialogs.back().headline != "Uh-oh!")
            return {};
        const QString text = helper->dialogs.back().description;
        const int open = text.indexOf('(');
        // For "x (40)" the parentheses are at 2 and 5, so mid(3, 2) gives "40". Without
        // parentheses both searches give -1, and mid(0, -1) returns the whole text, which then
        // shows up in the failed comparison.
        return text.mid(open + 1, text.indexOf(')') - open - 1);
    }

    std::string home;
    std::string downloads;
    std::unique_ptr<AnsweringHelper> helper;
};

// Installs the same component twice. The second archive lacks Old.txt, so the exact listing at the
// end tells a replaced folder from a merged one.
TEST_F(BazaarInstall, ComponentArchiveInstalledThenReplacedWhole)
{
    const std::string target = NVTSDownloadedFileHandler::GetAudioUnitPath() + "/Synth.component";
    std::string bytes = zip("a1.zip", {file("Synth.component/Contents/Info.plist", "v1"),
                                       file("Synth.component/Contents/Old.txt", "old")});
    finish("a1.zip", bytes, "Synth", "%AUDIO_COMPONENTS_PATH%/Synth.component");
    ASSERT_EQ(helper->dialogs.size(), 1u);
    EXPECT_EQ(helper->dialogs[0].headline, "Plugin installation successful");
    EXPECT_EQ(helper->dialogs[0].description,
              "Synth, version 1.2, has been installed successfully. Please restart Tessaro.");
    EXPECT_EQ(helper->dialogs[0].acceptTitle, "Restart now");
    // The dialog was answered with true, which stands for "Restart now", and must lead to exactly
    // one request.
    EXPECT_EQ(helper->restarts, 1);
    EXPECT_EQ(readFile(target + "/Contents/Info.plist"), "v1");
    // The archive and its unpack folder are gone.
    EXPECT_EQ(listing(downloads), std::vector<std::string>{});

    bytes = zip("a2.zip", {file("Synth.component/Contents/Info.plist", "v2")});
    finish("a2.zip", bytes, "Synth", "%AUDIO_COMPONENTS_PATH%/Synth.component");
    EXPECT_EQ(lastDialog(), "Plugin installation successful");
    EXPECT_EQ(listing(NVTSDownloadedFileHandler::GetAudioUnitPath()),
              (std::vector<std::string>{"Synth.component", "Synth.component/Contents",
                                        "Synth.component/Contents/Info.plist"}));
    EXPECT_EQ(readFile(target + "/Contents/Info.plist"), "v2");
}

TEST_F(BazaarInstall, PresetsGoToTheirFoldersAndReplaceTheOldFile)
{
    writeFile(downloads + "/p1.xml", "<p>1</p>");
    finish("p1.xml", "<p>1</p>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(lastDialog(), "Preset installation successful");
    // A preset's message leaves out the version although finish sets 1.2, and does not ask for a
    // restart; a plug-in's does both.
    EXPECT_EQ(helper->dialogs.back().description, "Warm has been installed successfully.");
    // Another source name with the same destination: the installed name follows the store's
    // destination path, and the newer contents win.
    writeFile(downloads + "/p2.xml", "<p>2</p>");
    finish("p2.xml", "<p>2</p>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(readFile(NVTSDownloadedFileHandler::GetAudioPresetPath() + "/Warm.xml"), "<p>2</p>");

    // The constructor removed Music, so the installation has to create both Music and Presets on
    // the way.
    writeFile(downloads + "/p3.xml", "<p>3</p>");
    finish("p3.xml", "<p>3</p>", "Cold", "~/Music/Presets/Cold.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(lastDialog(), "Preset installation successful");
    EXPECT_EQ(readFile(home + "/Music/Presets/Cold.xml"), "<p>3</p>");
}

TEST_F(BazaarInstall, DestinationsOutsideTheUserFoldersAreRefused)
{
    // Removed by the constructor; the symlink below needs its parent folder.
    fs::create_directories(home + "/Music");
    // The link's target is deliberately not created: if an installation went through the link,
    // "outside" would come into being, which the check after the loop would notice.
    fs::create_symlink(AppServicesTest::Root() + "/outside", home + "/Music/Link");
    const char* refused[] = {
        "/tmp/Warm.xml",                                 // absolute: used unchanged
        "x%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml",        // an id further in does not count
        "%AUDIO_PLUGIN_PRESETS_PATH%/../../Warm.xml",   // leaves the folder
        "~/../Warm.xml",
        "~/.config/Warm.xml",                           // a hidden folder of home
        "~/Warm.xml",                                   // home itself
        "~/Music/Link/Warm.xml",                        // a link on the way
        "",
    };
    for (const char* destination : refused) {
        // Written anew for each case, so that the file is present whatever the previous refusal
        // did with it.
        writeFile(downloads + "/p.xml", "<p/>");
        finish("p.xml", "<p/>", "Warm", destination, NVBZDownloadCommon::Preset);
        EXPECT_EQ(errorCode(), "40") << destination;
    }
    EXPECT_FALSE(fs::exists(AppServicesTest::Root() + "/outside"));
    EXPECT_FALSE(fs::exists("/tmp/Warm.xml"));
    EXPECT_FALSE(fs::exists(home + "/Warm.xml"));
    EXPECT_FALSE(fs::exists(home + "/.config/Warm.xml"));

    std::string out = "unchanged";
    EXPECT_FALSE(helper->resolveDestinationPath("x%AUDIO_COMPONENTS_PATH%/S.component", out));
    // A refusal leaves the output argument untouched, so a caller has to go by the return value
    // and not by the string.
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(helper->resolveDestinationPath("%AUDIO_COMPONENTS_PATH%/S.component", out));
    EXPECT_EQ(out, NVTSDownloadedFileHandler::GetAudioUnitPath() + "/S.component");
}

// Empty elements, NUL bytes and control characters never reach a file call: "//" once replaced
// the mapped folder with the root, and a NUL cut the path short after the checks.
TEST_F(BazaarInstall, DestinationElementsArePlainNamesInsideTheirFolder)
{
    using namespace std::string_literals;
    // The s suffix keeps what follows an embedded NUL; as a plain literal "~/M\0usic/x" would be
    // tested as "~/M". The last two entries show that repeated slashes do not get round the rules
    // for home: they amount to ~/.config/x.xml and ~/x.xml.
    const std::string refused[] = {
        "%AUDIO_COMPONENTS_PATH%//",
        "%AUDIO_COMPONENTS_PATH%///",
        "%AUDIO_PLUGIN_PRESETS_PATH%//",
        "%AUDIO_COMPONENTS_PATH%",
        "%AUDIO_COMPONENTS_PATH%/./S.component",
        "%AUDIO_COMPONENTS_PATH%/S.component/..",
        "~/Nope/..\0"s,
        "~/M\0usic/x"s,
        "%AUDIO_COMPONENTS_PATH%/S\0.component/../../.."s,
        "%AUDIO_COMPONENTS_PATH%/a\x01/S.component",
        "~//.config/x.xml",
        "~///x.xml",
    };
    // An empty string is how resolveSafeDestination reports a refusal.
    for (const std::string& destination : refused)
        EXPECT_EQ(helper->resolveSafeDestination(destination), "") << destination.c_str();

    // Canonicalised because the results are, and the private root may itself be reached through a
    // symlink. The weak form is needed as the constructor removed these folders, and canonical
    // would fail on a missing path.
    const fs::path components = fs::weakly_canonical(NVTSDownloadedFileHandler::GetAudioUnitPath());
    const fs::path home = fs::weakly_canonical(this->home);
    // Repeated and trailing slashes collapse, and the slash after the id may be missing.
    // "..Cold.xml" is an ordinary name: only an element that is exactly ".." leads upwards.
    const std::pair<std::string, fs::path> accepted[] = {
        {"%AUDIO_COMPONENTS_PATH%//Synth.component", components / "Synth.component"},
        {"%AUDIO_COMPONENTS_PATH%Synth.component", components / "Synth.component"},
        {"%AUDIO_COMPONENTS_PATH%/Sub//Synth.component/", components / "Sub" / "Synth.component"},
        {"~//Music/Presets/Cold.xml", home / "Music" / "Presets" / "Cold.xml"},
        {"~/Music/..Cold.xml", home / "Music" / "..Cold.xml"},
    };
    for (const auto& [destination, expected] : accepted)
        EXPECT_EQ(helper->resolveSafeDestination(destination), expected.string()) << destination;

    // Installed through the whole path: a refused destination copies nothing (the NUL once put
    // the item at home's own level, as "M").
    const std::string bytes = zip("r.zip", {file("Synth.component/Contents/Info.plist", "v1")});
    finish("r.zip", bytes, "Synth", "~/M\0usic/x"s);
    // A refused destination gives 20 for a component, where a preset gives 40.
    EXPECT_EQ(errorCode(), "20");
    EXPECT_FALSE(fs::exists(home / "M"));
    EXPECT_FALSE(fs::exists(home / "Music"));
}

// Random and truncated destinations from a fixed seed: whatever the store sends, the result is
// refused or a canonical path strictly inside one of the folders.
TEST_F(BazaarInstall, RandomDestinationsResolveInsideTheirFoldersOrNotAtAll)
{
    fs::create_directories(home + "/Music");
    std::error_code ignored;
    // Gives the random destinations a way out of home, as in "~/Music/Link/x". The overload with
    // an error code does not throw if the link cannot be made.
    fs::create_symlink(AppServicesTest::Root() + "/outside", home + "/Music/Link", ignored);
    const fs::path folders[] = {fs::weakly_canonical(NVTSDownloadedFileHandler::GetAudioUnitPath()),
                                fs::weakly_canonical(NVTSDownloadedFileHandler::GetAudioPresetPath()),
                                fs::weakly_canonical(home)};
    auto check = [&](const std::string& destination) {
        const std::string resolved = helper->resolveSafeDestination(destination);
        // Refusal is fine for any input here; the test above settles which destinations must be
        // accepted.
        if (resolved.empty())
            return;
        // PrintToString escapes NUL and control bytes, which would be hard to see if streamed as
        // they are.
        SCOPED_TRACE(::testing::Message() << "destination " << ::testing::PrintToString(destination) << " -> "
                                          << resolved);
        EXPECT_EQ(resolved.find('\0'), std::string::npos);
        const fs::path path(resolved);
        // A canonical path maps onto itself. A remaining "..", a double slash or a symlink on the
        // way would change it.
        EXPECT_EQ(fs::weakly_canonical(path).string(), resolved);
        bool inside = false;
        for (const fs::path& folder : folders) {
            // The slash at the end keeps out siblings with the same beginning: "/a/Music2/x"
            // starts with "/a/Music" but not with "/a/Music/".
            const std::string prefix = folder.string() + "/";
            // Asking for more characters than the prefix has means that the folder itself does not
            // count as inside.
            inside = inside || (resolved.size() > prefix.size() && resolved.compare(0, prefix.size(), prefix) == 0);
        }
        EXPECT_TRUE(inside);
        // Iterating a path yields an empty last element for a trailing slash, so the test for
        // empty parts rejects that too.
        for (const fs::path& part : path.relative_path())
            EXPECT_TRUE(part != "." && part != ".." && !part.empty());
    };
    // The NUL piece needs the count constructor, since the literal "\0" would become an empty
    // string and never put a NUL into a destination.
    const std::string pieces[] = {"%AUDIO_COMPONENTS_PATH%", "%AUDIO_PLUGIN_PRESETS_PATH%", "~", "/", "//", ".", "..",
                                  std::string(1, '\0'), "Music", "Link", "S.component", ".hidden", "a b", "\x01",
                                  "\xc3\xa9", "%", "\\", "x"};
    // The standard fixes the output of mt19937 for a given seed. Taking remainders of it instead
    // of using a distribution, whose results may differ between libraries, makes a failing round
    // repeatable.
    std::mt19937 random(7031);
    // Cuts two valid destinations at every length from nothing to the whole, so some cuts fall
    // inside the id, such as "%AUDIO_COMP", and others just after a slash.
    for (const std::string& valid : {std::string("%AUDIO_COMPONENTS_PATH%/Sub/S.component"),
                                     std::string("~/Music/Presets/Cold.xml")})
        for (size_t length = 0; length <= valid.size(); ++length)
            check(valid.substr(0, length));
    for (int round = 0; round < 3000; ++round) {
        std::string destination;
        // The count is drawn once, when the loop starts, and gives one to eight pieces.
        for (int count = 1 + random() % 8; count > 0; --count)
            destination += pieces[random() % std::size(pieces)];
        check(destination);
    }
}

TEST_F(BazaarInstall, NothingIsInstalledUnlessTheSizeIsTheStores)
{
    // One byte too few and one too many, so that a check in a single direction would not pass.
    for (int64_t offset : {-1, 1}) {
        writeFile(downloads + "/p.xml", "<p/>");
        finish("p.xml", "<p/>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset, offset);
        EXPECT_EQ(errorCode(), "-1");
        EXPECT_FALSE(fs::exists(NVTSDownloadedFileHandler::GetAudioPresetPath() + "/Warm.xml"));
        // The rejected file is deleted as well, which is why each round writes it again.
        EXPECT_FALSE(fs::exists(downloads + "/p.xml"));
    }
}

TEST_F(BazaarInstall, UnhandledItemsGiveMinusOneAndNamesStayInTheDownloadFolder)
{
    // A text file alone, inside an archive and as a download; product names cannot leave the folder.
    std::string bytes = zip("t.ZIP", {file("readme.txt", "hi")});
    // The extension is in upper case on purpose. The empty folder afterwards shows that the
    // archive was cleaned up even though nothing in it could be installed.
    finish("t.ZIP", bytes, "../../Evil/..Name", "%AUDIO_PLUGIN_PRESETS_PATH%/x.xml");
    EXPECT_EQ(errorCode(), "-1");
    EXPECT_EQ(listing(downloads), std::vector<std::string>{});

    writeFile(downloads + "/t.txt", "hi");
    finish("t.txt", "hi", "../../Evil/..Name", "%AUDIO_PLUGIN_PRESETS_PATH%/x.xml");
    EXPECT_EQ(errorCode(), "-1");
    // Unlike the archive, the plain text file stays behind. A slash in its listed name would mean
    // that the product name had created a subfolder.
    const auto names = listing(downloads);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find('/'), std::string::npos);
    EXPECT_EQ(names[0].find(".."), std::string::npos);
    EXPECT_FALSE(fs::exists(AppServicesTest::Root() + "/Evil"));

    // "../../Evil/..Name" loses each ".." and its slashes become dashes, which gives
    // "--Evil-Name". Backslashes and control characters are dropped, and a name with nothing left
    // becomes "_". The literal is split after \x01 because a hex escape takes in all hex digits
    // that follow, and c is one.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Synth", "Synth"}, {".hidden", "hidden"}, {"a\\b\x01" "c", "abc"}, {"..", "_"}, {"", "_"},
             {"../../Evil/..Name", "--Evil-Name"}}) {
        const std::string sanitised = NVTSBazaarHelper::sanitisedProductName(name);
        EXPECT_EQ(sanitised.find('/'), std::string::npos) << name;
        EXPECT_EQ(sanitised.find(".."), std::string::npos) << name;
        // front() needs a string that is not empty, which holds because an empty name is replaced
        // by "_".
        EXPECT_NE(sanitised.front(), '.') << name;
        EXPECT_EQ(sanitised, expected) << name;
    }

    // A finished download nobody started here: logged, nothing shown.
    AppServicesTest::LogLines log;
    // The failures above left dialogs behind; without clearing them the final check would say
    // nothing about this signal.
    helper->dialogs.clear();
    emit helper->getDownloadManager()->downloadFinished("other", QString::fromStdString(downloads + "/x.zip"));
    EXPECT_TRUE(log.Contains("Couldn't find download processing info for downloaded file"));
    EXPECT_TRUE(helper->dialogs.empty());
}

TEST_F(BazaarInstall, InstallersOpenOnlyAfterTheUserAgreed)
{
    // Switched on before the first download, so that the empty list after the refusal means that
    // nothing was opened.
    AppKitSimulation::recordOpenedItems(true);
    helper->answer = false;
    writeFile(downloads + "/s.pkg", "pkg");
    finish("s.pkg", "pkg", "Setup", "");
    ASSERT_EQ(helper->dialogs.size(), 1u);
    EXPECT_EQ(helper->dialogs[0].headline, "Open the downloaded installer?");
    // The file arrived as s.pkg; the user is shown the product name with the file's extension.
    EXPECT_TRUE(helper->dialogs[0].description.contains("Setup.pkg"));
    EXPECT_TRUE(AppKitSimulation::openedItems().empty());

    helper->answer = true;
    const std::string bytes = zip("s.zip", {file("Setup.pkg", "pkg")});
    finish("s.zip", bytes, "Setup", "");
    // Kept beside the archive: the unpack folder goes once processing ends.
    EXPECT_EQ(AppKitSimulation::openedItems(), std::vector<std::string>{downloads + "/Setup.pkg"});
    EXPECT_EQ(readFile(downloads + "/Setup.pkg"), "pkg");
}

// A successful install records the time and the asset name, each name once; a failed one
// changes nothing. The values reach the preferences file.
TEST_F(BazaarInstall, SuccessfulDownloadsAreRecordedInThePreferences)
{
    const std::string latestKey = NVTSSharedNames::kPrefLatestBazaarDownload;
    const std::string namesKey = NVTSSharedNames::kPrefBazaarDownloadedAssetNames;
    const std::string countKey = NVTSSharedNames::kPrefBazaarDownloadCount;
    std::string file;
    {
        // The helper is not handed this object, so it has to exist while the downloads finish. The
        // block ends its life before the file is opened again.
        NVQTPreferenceBase preferences(QSettings::UserScope, "Norvane Systems GmbH", "bazaar-install-tests");
        file = preferences.GetPreferenceFilePath();
        // rfind from position 0 can match only at the beginning, so this is a test for a prefix.
        // ASSERT leaves the test before any key is removed from a file outside the private root.
        ASSERT_EQ(file.rfind(AppServicesTest::Root(), 0), 0u) << file;  // a private folder
        for (const std::string& key : {latestKey, namesKey, countKey})
            preferences.Remove(key);
        // A value that is no date: the failing first row must keep it, and the first success must
        // replace it with a real time.
        preferences.SetString(latestKey, "earlier");

        // The rows build on each other and must stay in order. The count follows the distinct
        // names, not the downloads: Warm succeeds twice and counts once.
        const struct {
            const char* product;
            int64_t sizeOffset;  // not 0: the install fails
            const char* names;
            int count;
        } cases[] = {
            {"Warm", 1, "", 0},
            {"Warm", 0, "Warm", 1},
            {"Warm", 0, "Warm", 1},       // the same asset again
            {"Cold", 0, "Warm;Cold", 2},
            {"War", 0, "Warm;Cold;War", 3},  // whole names are compared
            {"Dark", -1, "Warm;Cold;War", 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.product);
            const std::string latestBefore = preferences.GetString(latestKey, "");
            writeFile(downloads + "/p.xml", "<p/>");
            finish("p.xml", "<p/>", c.product, std::string("%AUDIO_PLUGIN_PRESETS_PATH%/") + c.product + ".xml",
                   NVBZDownloadCommon::Preset, c.sizeOffset);
            // The default "none" tells a key that was never written from one that holds an empty
            // text; after the failing first row the key must still be absent.
            EXPECT_EQ(preferences.GetString(namesKey, "none"), c.count == 0 ? "none" : c.names);
            EXPECT_EQ(preferences.GetInt(countKey, 0), c.count);
            const std::string latest = preferences.GetString(latestKey, "");
            if (c.sizeOffset != 0) {
                EXPECT_EQ(latest, latestBefore);
            } else {
                // Two installations can fall within the same second and give the same text, so the
                // row checks for a valid date and not for a change.
                EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(latest), Qt::TextDate).isValid()) << latest;
            }
        }
    }
    // The instance went away with the object in the block, so what follows is read through a new
    // object.
    EXPECT_EQ(NVQTPreferenceBase::GetInstance(), nullptr);
    NVQTPreferenceBase reopened(QSettings::UserScope, "Norvane Systems GmbH", "bazaar-install-tests");
    EXPECT_EQ(reopened.GetPreferenceFilePath(), file);
    EXPECT_EQ(reopened.GetString(namesKey, ""), "Warm;Cold;War");
    EXPECT_EQ(reopened.GetInt(countKey, 0), 3);
}

// An installer the user declined to open installed nothing: it is counted as downloaded but not
// installed, never as a successful store download (time, asset name and count stay as they were).
TEST_F(BazaarInstall, ADeclinedInstallerIsCountedAsNotInstalled)
{
    const std::string latestKey = NVTSSharedNames::kPrefLatestBazaarDownload;
    const std::string namesKey = NVTSSharedNames::kPrefBazaarDownloadedAssetNames;
    const std::string countKey = NVTSSharedNames::kPrefBazaarDownloadCount;
    const std::string notInstalledKey = NVTSBazaarHelper::kPrefDownloadsNotInstalled;
    // A file name of its own keeps these keys apart from those of the test above. The object must
    // outlive the loop, as the helper writes its counts while each download finishes.
    NVQTPreferenceBase preferences(QSettings::UserScope, "Norvane Systems GmbH", "bazaar-declined-tests");
    for (const std::string& key : {latestKey, namesKey, countKey, notInstalledKey})
        preferences.Remove(key);
    AppKitSimulation::recordOpenedItems(true);

    // The totals run on from row to row. Two refusals raise only notInstalled, to 2. In the third
    // row the installer is refused but the preset is installed, so the download counts as a
    // success. In the fourth the installer is opened, which is a success too, but the name Setup
    // is already recorded and the count stays at 1.
    const struct {
        bool answer;
        bool withPreset;  // an archive that also holds a preset, which is installed
        const char* names;
        int count;
        int notInstalled;
    } cases[] = {
        {false, false, "", 0, 1},
        {false, false, "", 0, 2},
        {false, true, "Setup", 1, 2},
        {true, false, "Setup", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answer << c.withPreset << c.names);
        helper->answer = c.answer;
        // errorCode looks at the newest dialog, so one left from the previous row could otherwise
        // answer for this one.
        helper->dialogs.clear();
        if (c.withPreset) {
            const std::string bytes = zip("s.zip", {file("Setup.pkg", "pkg"), file("Setup.xml", "<p/>")});
            finish("s.zip", bytes, "Setup", "%AUDIO_PLUGIN_PRESETS_PATH%/Setup.xml");
        } else {
            writeFile(downloads + "/s.pkg", "pkg");
            finish("s.pkg", "pkg", "Setup", "");
        }
        EXPECT_EQ(errorCode(), "");  // declining is no failure
        EXPECT_EQ(preferences.GetString(namesKey, ""), c.names);
        EXPECT_EQ(preferences.GetInt(countKey, 0), c.count);
        // The time is present exactly when at least one row so far has succeeded.
        EXPECT_EQ(preferences.GetString(latestKey, "").empty(), c.count == 0);
        EXPECT_EQ(preferences.GetInt(notInstalledKey, 0), c.notInstalled);
    }
}

TEST_F(BazaarInstall, DisplayNamesAndThePrivateDownloadFolder)
{
    NVBZ::DownloadInfo info;
    info.product_name = "Synth";
    info.version_number = "1.2";
    // The same id and info are cached three times; the type alone decides whether the version is
    // shown, left out or the whole name replaced.
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Vst), "Synth, version 1.2");
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Preset), "Synth");
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Unknown), "[unspecified]");

    const std::string folder = NVTSBazaarHelper::createSubDirInSystemTempDir(fs::path("Tessaro") / "Downloads");
    EXPECT_EQ(folder, AppServicesTest::Root() + "/XDG_CACHE_HOME/Tessaro/Downloads");
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask removes the file type bits. 0700 means that the group and others have no access to
    // the folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Joining an absolute path to a base folder with the path operator would discard the base, and
    // ".." would climb out of it. Both are refused with an empty string.
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir("/tmp/x"), "");
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir("../x"), "");
    // The name "Linked/Downloads" is harmless as text, but the link would put the folder into the
    // shared /tmp, so looking at the text alone would not be enough.
    fs::create_symlink("/tmp", AppServicesTest::Root() + "/XDG_CACHE_HOME/Linked");
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir(fs::path("Linked") / "Downloads"), "");
}

}  // namespace
