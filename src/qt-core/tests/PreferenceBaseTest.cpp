/*
 * Checks the preference store through a real settings file: typed values and their defaults,
 * values nested in dictionaries under a path of keys, and the text that ends up on disk. The
 * fixture opens the same settings for each test and first removes the keys it finds, so no test
 * depends on what another stored. The last test destroys the store to get the file written and
 * then has a Python script read it back.
 */
#include "TestSupport.h"

#include "qt-core/Components/NVQTPreferenceBase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class PreferenceBase : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_unique<NVQTPreferenceBase>(QSettings::UserScope, "Norvane Test", "Prefs");
        // The settings outlive the object that wrote them, so leftovers of an earlier test would
        // otherwise answer where a default is expected.
        for (const QString& k : prefs->GetAllKeys()) prefs->Remove(k.toStdString());
    }
    std::unique_ptr<NVQTPreferenceBase> prefs;
};

}  // namespace

TEST_F(PreferenceBase, TypedValuesAndDefaults) {
    // The fixture's object registers itself as the shared instance; the last test shows that the
    // instance is null once the object is gone.
    EXPECT_EQ(NVQTPreferenceBase::GetInstance(), prefs.get());
    EXPECT_EQ(prefs->GetInt("count", 5), 5);
    prefs->SetString("count", "many");
    // The default stands in for a missing key only. Here the key exists, so the failed conversion
    // gives 0 and not 5.
    EXPECT_EQ(prefs->GetInt("count", 5), 0);  // a value that is no number
    EXPECT_EQ(prefs->GetDouble("count", 1.5), 0.0);
    prefs->SetInt("count", 7);
    EXPECT_EQ(prefs->GetInt("count", 5), 7);
    prefs->SetDouble("ratio", 0.25);
    EXPECT_EQ(prefs->GetDouble("ratio", 1), 0.25);
    prefs->SetBool("flag", true);
    EXPECT_TRUE(prefs->GetBool("flag", false));
    // Text outside ASCII must survive the way from std::string to the settings and back unchanged.
    prefs->SetString("text", "Grüße");
    EXPECT_EQ(prefs->GetString("text", ""), "Grüße");
    EXPECT_EQ(prefs->GetString("missing", "fallback"), "fallback");
    EXPECT_TRUE(prefs->GetMap("missing").isEmpty());
    prefs->Remove("text");
    EXPECT_EQ(prefs->GetString("text", "gone"), "gone");

    EXPECT_FALSE(prefs->GetDontShowAlertOnQuit());
    prefs->SetDontShowAlertOnQuit(true);
    EXPECT_TRUE(prefs->GetDontShowAlertOnQuit());
    prefs->SetSkipVersion("2.1.0");
    EXPECT_EQ(prefs->GetSkipVersion(), "2.1.0");
    EXPECT_EQ(prefs->GetDebugLocalizedLanguageCode(), "");
    EXPECT_TRUE(prefs->GetWindowGeometry("main").isEmpty());
    // The length is given explicitly because window geometry is binary data, not text ending at a
    // zero byte.
    prefs->SetWindowGeometry("main", QByteArray("\x01\x02", 2));
    prefs->SetWindowGeometry("preference", QByteArray("\x03", 1));
    EXPECT_EQ(prefs->GetWindowGeometry("main"), QByteArray("\x01\x02", 2));
    // Both windows share one map under a single top-level key, so storing the second must not drop
    // the first.
    EXPECT_EQ(prefs->GetMap("wndGeometry").size(), 2);
}

TEST_F(PreferenceBase, NestedDictionaries) {
    // Neither level exists yet: the call creates a as a map holding b, and b as a map holding k.
    prefs->SetValueInDict({"a", "b"}, "k", 1);
    EXPECT_EQ(prefs->GetValueInDict({"a", "b"}, "k", 0).toInt(), 1);
    const QVariant inner = prefs->GetValueInDict("a", "b", QVariant());
    EXPECT_EQ(inner.toMap(), (QVariantMap{{"k", 1}}));
    EXPECT_EQ(prefs->GetValueInDict(std::vector<std::string>{"a", "b"}, "K", 9).toInt(), 9);  // case-sensitive

    prefs->SetString("s", "text");
    prefs->SetValueInDict({"s", "b"}, "k", 2);  // a string at the top is replaced by a map
    EXPECT_EQ(prefs->GetValueInDict({"s", "b"}, "k", 0).toInt(), 2);

    // Taking the last item out of b leaves an empty map in place; the parents are not pruned.
    prefs->RemoveItemInDict({"a", "b"}, "k");
    EXPECT_EQ(prefs->GetMap("a"), (QVariantMap{{"b", QVariantMap()}}));

    QtCoreTest::LogCapture log;
    // An empty key is refused and logged on writing, and on reading it gives the default, here 4.
    prefs->SetValueInDict({"a"}, "", 3);
    EXPECT_TRUE(log.Contains("Trying to set a value with an empty key."));
    EXPECT_EQ(prefs->GetValueInDict({"a"}, "", 4).toInt(), 4);
    EXPECT_TRUE(log.Contains("Trying to access a value with an empty key. Return default."));
    // The line count taken here proves that the three calls with an empty path add nothing to the
    // log.
    const size_t logged = log.lines.size();
    prefs->SetValueInDict(std::vector<std::string>{}, "k", 5);
    EXPECT_EQ(prefs->GetValueInDict(std::vector<std::string>{}, "k", 6).toInt(), 6);
    prefs->RemoveItemInDict(std::vector<std::string>{}, "k");
    EXPECT_EQ(log.lines.size(), logged);  // an empty path is ignored silently
    EXPECT_EQ(prefs->GetMap("a"), (QVariantMap{{"b", QVariantMap()}}));
}

TEST_F(PreferenceBase, ScalarKeysInTheFileReadBackByConfigparser) {
    prefs->SetInt("NUMBER_OF_LAUNCH", 3);
    prefs->SetHasBeenLaunchedBefore(true);
    prefs->SetString("sw_update_skip_this_ver", "2.1.0");
    prefs->SetDouble("ratio", 0.5);
    // A byte array inside a map has no plain text form in the file, which is why the script
    // expects a value beginning with @Variant( for this key.
    prefs->SetValueInDict({"wndGeometry"}, "main", QByteArray("xy"));
    const std::string path = prefs->GetPreferenceFilePath();
    EXPECT_EQ(path, QtCoreTest::Root() + "/XDG_CONFIG_HOME/Norvane Test/Prefs.conf");
    prefs.reset();  // QSettings writes the file as it goes away
    EXPECT_EQ(NVQTPreferenceBase::GetInstance(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // turn to lower case. Cutting check.py from the script's own path gives the folder that holds
    // the settings.
    EXPECT_EQ(QtCoreTest::RunPython("import configparser, sys\n"
                                    "c = configparser.RawConfigParser()\n"
                                    "c.optionxform = str\n"
                                    "c.read(sys.argv[0].replace('check.py', '') + 'XDG_CONFIG_HOME/Norvane Test/Prefs.conf')\n"
                                    "g = c['General']\n"
                                    "assert g['NUMBER_OF_LAUNCH'] == '3', dict(g)\n"
                                    "assert g['hasBeenLaunchedBefore'] == 'true', dict(g)\n"
                                    "assert g['sw_update_skip_this_ver'] == '2.1.0', dict(g)\n"
                                    "assert float(g['ratio']) == 0.5, dict(g)\n"
                                    "assert g['wndGeometry'].startswith('@Variant('), dict(g)\n"),
              0);
}
