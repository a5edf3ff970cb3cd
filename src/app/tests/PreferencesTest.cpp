// The preference store: defaults of a fresh store, the editor-window rectangles and the
// microphone sections, and the file QSettings writes, read back with Python's configparser.
#include "app/controller/NVTSPreferences.h"
#include "app/tests/EntryTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

using entrytest::EnsureApplication;

// GoogleTest's EXPECT_EQ would not find this operator: argument-dependent lookup searches the
// namespace of the type, not this unnamed one. The tests therefore compare inside EXPECT_TRUE.
bool operator==(const NVCRectInteger& a, const NVCRectInteger& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // Opens the user's settings file of this name, which may hold values from an earlier test
        // or run, so it is cleared before use.
        preferences = std::make_unique<NVTSPreferences>(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        preferences->clear();
    }
    void TearDown() override { preferences.reset(); }

    std::unique_ptr<NVTSPreferences> preferences;
};

TEST_F(PreferencesTest, AFreshStoreAnswersTheDefaults)
{
    NVTSPreferences& p = *preferences;
    EXPECT_EQ(NVTSPreferences::GetInstance(), &p);
    // One row per stored flag: its key in the file, its getter, its setter and its answer when
    // nothing is stored. A null setter marks a flag that the test writes by key instead.
    struct Flag {
        const char* key;
        std::function<bool()> get;
        std::function<void(bool)> set;
        bool defaultValue;
    };
    // The three flags that default to true are autoOpenAtLogin, hideBlacklistedApps and
    // groupMultiProcessApps. Key and accessor names can differ, as in
    // kDontShowAlertOnMicOutputSelected, testMode and enableACELog; the keys are what existing
    // settings files hold, so a changed one loses the user's choice.
    const Flag flags[] = {
        {"autoOpenAtLogin", [&] { return p.autoOpenAtLogin(); }, [&](bool v) { p.setAutoOpenAtLogin(v); }, true},
        {"dontShowAlertOnLocalMicChannelUnmute", [&] { return p.dontShowAlertOnLocalMicChannelUnmute(); },
         [&](bool v) { p.setDontShowAlertOnLocalMicChannelUnmute(v); }, false},
        {"dontShowAlertOnLocalMicChannelVolumeGreaterZero",
         [&] { return p.dontShowAlertOnLocalMicChannelVolumeGreaterZero(); },
         [&](bool v) { p.setDontShowAlertOnLocalMicChannelVolumeGreaterZero(v); }, false},
        {"dontShowAlertOnDirectMonitorVolumeSmallerOne", [&] { return p.dontShowAlertOnDirectMonitorVolumeSmallerOne(); },
         [&](bool v) { p.setDontShowAlertOnDirectMonitorVolumeSmallerOne(v); }, false},
        {"kDontShowAlertOnMicOutputSelected", [&] { return p.dontShowAlertOnMicOutputSelected(); },
         [&](bool v) { p.setDontShowAlertOnMicOutputSelected(v); }, false},
        {"dontShowAlertOnSampleRateChange", [&] { return p.dontShowAlertOnSampleRateChange(); },
         [&](bool v) { p.setDontShowAlertOnSampleRateChange(v); }, false},
        {"dontShowAlertOnFirmwareUpdate", [&] { return p.dontShowAlertOnFirmwareUpdate(); },
         [&](bool v) { p.setDontShowAlertOnFirmwareUpdate(v); }, false},
        {"dontShowAlertOnDeleteAudioEffect", [&] { return p.dontShowAlertOnDeleteAudioEffect(); },
         [&](bool v) { p.setDontShowAlertOnDeleteAudioEffect(v); }, false},
        {"dontShowAlertOnImportAudioEffectPreset", [&] { return p.dontShowAlertOnImportAudioEffectPreset(); },
         [&](bool v) { p.setDontShowAlertOnImportAudioEffectPreset(v); }, false},
        {"dontShowAlertOnAutoScanPlugins", [&] { return p.dontShowAlertOnAutoScanPlugins(); },
         [&](bool v) { p.setDontShowAlertOnAutoScanPlugins(v); }, false},
        {"autoScanPlugins", [&] { return p.autoScanPlugins(); }, [&](bool v) { p.setAutoScanPlugins(v); }, false},
        {"hasRunElevated", [&] { return p.hasRunElevated(); }, [&](bool v) { p.setHasRunElevated(v); }, false},
        {"testMode", [&] { return p.isInTestMode(); }, [&](bool v) { p.setIsInTestMode(v); }, false},
        {"disableCrashReporting", [&] { return p.disableCrashReporting(); },
         [&](bool v) { p.setDisableCrashReporting(v); }, false},
        {"deactivateUsageTracking", [&] { return p.deactivateUsageTracking(); },
         [&](bool v) { p.setDeactivateUsageTracking(v); }, false},
        {"runningTessaroLight", [&] { return p.runningTessaroLight(); }, nullptr, false},
        {"enableACELog", [&] { return p.ACELogEnabled(); }, nullptr, false},
        {"autoSwitchLocalOutputToDefault", [&] { return p.getAutoSwitchLocalOutputToDefault(); },
         [&](bool v) { p.setAutoSwitchLocalOutputToDefault(v); }, false},
        {"addToPadlumeButtonWasClicked", [&] { return p.getAddToPadlumeButtonWasClicked(); },
         [&](bool v) { p.setAddToPadlumeButtonWasClicked(v); }, false},
        {"hideBlacklistedApps", [&] { return p.getHideBlacklistedApps(); },
         [&](bool v) { p.setHideBlacklistedApps(v); }, true},
        {"groupMultiProcessApps", [&] { return p.getGroupMultiProcessApps(); },
         [&](bool v) { p.setGroupMultiProcessApps(v); }, true},
    };
    // Each flag is flipped away from its default, because a getter that ignores the store would
    // otherwise pass.
    for (const auto& flag : flags) {
        EXPECT_EQ(flag.get(), flag.defaultValue) << flag.key;
        if (!flag.set) {
            p.SetBool(flag.key, !flag.defaultValue);  // written by hand or by an older version
            EXPECT_EQ(flag.get(), !flag.defaultValue) << flag.key;
            continue;
        }
        // The raw read below falls back to the default, so a value stored under another key is
        // noticed: autoOpenAtLogin is set to false, and GetBool("autoOpenAtLogin", true) would
        // answer true if that key were absent.
        flag.set(!flag.defaultValue);
        EXPECT_EQ(flag.get(), !flag.defaultValue) << flag.key;
        // Stored under exactly its key.
        EXPECT_EQ(p.GetBool(flag.key, flag.defaultValue), !flag.defaultValue) << flag.key;
    }
    // The getter's own name must not appear as a key beside the one with the leading k.
    EXPECT_FALSE(p.GetAllKeys().contains("dontShowAlertOnMicOutputSelected"));

    struct Text {
        const char* key;
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    const Text texts[] = {
        {"lastSelectedFirmwarePath", [&] { return p.lastSelectedFirmwarePath(); },
         [&](const std::string& v) { p.setLastSelectedFirmwarePath(v); }},
        {"anonymousUserIDForCrashReporting", [&] { return p.anonymousUserIDForCrashReporting(); },
         [&](const std::string& v) { p.setAnonymousUserIDForCrashReporting(v); }},
        {"latestBazaarDownload", [&] { return p.getLatestBazaarDownload(); },
         [&](const std::string& v) { p.setLatestBazaarDownload(v); }},
        {"bazaarDownloadedAssetNames", [&] { return p.getBazaarDownloadedAssetNames(); },
         [&](const std::string& v) { p.setBazaarDownloadedAssetNames(v); }},
        {"bazaar_environment", [&] { return p.getBazaarEnvironment(); },
         [&](const std::string& v) { p.setBazaarEnvironment(v); }},
        {"didodaZerazozaAudioVolumeData", [&] { return p.getDidodaZerazozaAudioVolumeData(); },
         [&](const std::string& v) { p.setDidodaZerazozaAudioVolumeData(v); }},
        {"didodaZerazozaAudioVolumeSize", [&] { return p.getDidodaZerazozaAudioVolumeSize(); },
         [&](const std::string& v) { p.setDidodaZerazozaAudioVolumeSize(v); }},
    };
    for (const auto& text : texts) {
        EXPECT_EQ(text.get(), "") << text.key;
        // The text is "Grüße / 1" in UTF-8, so it tries non-ASCII letters, spaces and a slash. The
        // literal is split before the e because a hex escape takes every hex digit that follows
        // and would read \x9fe.
        text.set("Gr\xc3\xbc\xc3\x9f" "e / 1");
        EXPECT_EQ(text.get(), "Gr\xc3\xbc\xc3\x9f" "e / 1") << text.key;
        EXPECT_EQ(p.GetString(text.key, ""), "Gr\xc3\xbc\xc3\x9f" "e / 1") << text.key;
    }
    EXPECT_EQ(p.getBazaarDownloadCount(), 0);
    p.setBazaarDownloadCount(12);
    EXPECT_EQ(p.getBazaarDownloadCount(), 12);
    p.setLevelMeterDecayAnimationDelay(250);
    EXPECT_EQ(p.GetInt("levelMeterDecayAnimationDelay", 0), 250);

    p.clear();
    EXPECT_TRUE(p.GetAllKeys().isEmpty());
    EXPECT_TRUE(p.autoOpenAtLogin());
}

TEST_F(PreferencesTest, EditorWindowRectanglesReadBackOnlyWhenWhole)
{
    NVTSPreferences& p = *preferences;
    // An identifier without a stored rectangle gives the empty NVCRectInteger{}, the same answer
    // as for the unusable entries below.
    EXPECT_TRUE(p.GetFilterWindowRect("com.x.eq") == NVCRectInteger{});
    p.SetFilterWindowRect({10, 20, 300, 200}, "com.x.eq");
    // The doubled parentheses keep the preprocessor from splitting the macro argument at the
    // commas inside the braces.
    EXPECT_TRUE((p.GetFilterWindowRect("com.x.eq") == NVCRectInteger{10, 20, 300, 200}));
    p.SetFilterWindowRect({-5, 7, 640, 480}, "com.x.eq");  // replaces
    EXPECT_TRUE((p.GetFilterWindowRect("com.x.eq") == NVCRectInteger{-5, 7, 640, 480}));

    // Stored, but unusable.
    p.SetFilterWindowRect({1, 2, INT_MAX, 4}, "huge");
    // The map keeps the width as given, but the right edge, 1 + 2147483647, does not fit in an
    // int, and the getter answers the empty rectangle.
    EXPECT_EQ(p.GetMap("filterWindowRect_huge").value("w").toInt(), INT_MAX);
    EXPECT_TRUE(p.GetFilterWindowRect("huge") == NVCRectInteger{});
    // Three of the four numbers are there, and the missing height makes the whole entry count as
    // absent instead of giving a height of 0.
    const QVariantMap noHeight{{"x", 1}, {"y", 2}, {"w", 3}};
    p.SetMap("filterWindowRect_noh", noHeight);
    EXPECT_TRUE(p.GetFilterWindowRect("noh") == NVCRectInteger{});
    const QVariantMap text{{"x", "a"}, {"y", 2}, {"w", 3}, {"h", 4}};
    p.SetMap("filterWindowRect_text", text);
    EXPECT_TRUE(p.GetFilterWindowRect("text") == NVCRectInteger{});
    // What counts is whether a value converts to a number, not its type: "3" as text is as good as
    // the number 3, while "a" above spoils its whole entry.
    const QVariantMap numbersAsText{{"x", "1"}, {"y", "2"}, {"w", "3"}, {"h", "4"}};  // as an INI file gives them
    p.SetMap("filterWindowRect_ini", numbersAsText);
    EXPECT_TRUE((p.GetFilterWindowRect("ini") == NVCRectInteger{1, 2, 3, 4}));

    p.RemoveFilterWindowRect("noh");
    EXPECT_FALSE(p.GetAllKeys().contains("filterWindowRect_noh"));
    // Three keys must survive the sweep: one unrelated, one with filterWindowRect further in and
    // one that differs in the case of its first letter. So the match is case-sensitive and made at
    // the start of the key.
    p.SetBool("autoScanPlugins", true);
    p.SetString("notAfilterWindowRect", "kept");
    p.SetString("FilterWindowRect_upper", "kept");
    p.RemoveAllFilterWindowRects();
    // The keys are sorted because their order is not part of the check; the sort is
    // case-sensitive, so the capital F comes before the small letters.
    QStringList keys = p.GetAllKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"FilterWindowRect_upper", "autoScanPlugins", "notAfilterWindowRect"}));
}

TEST_F(PreferencesTest, MicrophoneSectionsAreStoredAsOneMap)
{
    NVTSPreferences& p = *preferences;
    EXPECT_TRUE(p.GetMicSectionSettings().isEmpty());
    p.SetMicSectionSettings({{"Gain", true}, {"Effects", false}});
    EXPECT_EQ(p.GetMicSectionSettings(), (QMap<QString, bool>{{"Gain", true}, {"Effects", false}}));
    p.SetMicSectionSettings({{"Output", true}});  // replaces the whole map
    EXPECT_EQ(p.GetMicSectionSettings(), (QMap<QString, bool>{{"Output", true}}));
    // An empty map is still written: the key exists, whereas a fresh store has none, and both read
    // back as empty.
    p.SetMicSectionSettings({});
    EXPECT_TRUE(p.GetAllKeys().contains("microphoneSectionSettings"));
    EXPECT_TRUE(p.GetMicSectionSettings().isEmpty());
}

TEST_F(PreferencesTest, TheFileIsAnIniFilePythonReads)
{
    NVTSPreferences& p = *preferences;
    p.setAutoOpenAtLogin(false);
    p.setDontShowAlertOnMicOutputSelected(true);
    p.setBazaarDownloadCount(3);
    p.setBazaarEnvironment("staging");
    p.SetFilterWindowRect({10, 20, 300, 200}, "com.x.eq");
    const QString path = QString::fromStdString(p.GetPreferenceFilePath());
    preferences.reset();  // written on destruction
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(path.endsWith("Norvane Systems GmbH/Tessaro.conf")) << path.toStdString();

    QProcess python;
    // A Python traceback goes to the test's own error output instead of being swallowed.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // QSettings puts keys without a group in the section General. Setting optionxform to str keeps
    // the case of the keys, which configparser would turn to lower case; interpolation is off so
    // that a percent sign in a value is plain text. A missing key raises KeyError, which gives a
    // non-zero exit code.
    python.start("/usr/bin/python3", {"-c", R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding="utf-8")
g = c["General"]
print(g["autoOpenAtLogin"], g["kDontShowAlertOnMicOutputSelected"], g["bazaarDownloadCount"],
      g["bazaar_environment"], "filterWindowRect_com.x.eq" in g, "dontShowAlertOnMicOutputSelected" in g)
)",
                                          path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0);
    // The first value is the text QSettings writes for a bool, in lower case; the last two are
    // Python's own results of the "in" tests, which it prints capitalised.
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "false true 3 staging True False");

    // Read back from the file, where every value is text.
    preferences = std::make_unique<NVTSPreferences>(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
    // The text "false" must be read as false; the default is true, so a missing value would show
    // as well.
    EXPECT_FALSE(preferences->autoOpenAtLogin());
    EXPECT_EQ(preferences->getBazaarDownloadCount(), 3);
    EXPECT_TRUE((preferences->GetFilterWindowRect("com.x.eq") == NVCRectInteger{10, 20, 300, 200}));
}

}  // namespace
