// Translations: a file compiled with lrelease into the bundle's translations folder translates;
// missing languages are logged, English is not.
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "qt-core/Components/NVQTTranslationManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>
#include <fstream>

using namespace QtCoreGuiTest;

namespace {

// Translations are looked up by context and source text together. "Hello" exists only under
// TranslationsTest, so asking for it under another context finds nothing.
const char* const kGermanSource = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TranslationsTest</name>
    <message>
        <source>Hello</source>
        <translation>Hallo</translation>
    </message>
</context>
<context>
    <name>NVQTBaseApplication</name>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
</TS>
)";

class Translations : public ::testing::Test {
protected:
    void SetUp() override { Application(); }
    // Back to the source language for the other tests.
    void TearDown() override { NVQTTranslationManager::GetInstance()->LoadLocalizations("en"); }
};

// Runs the whole path: write the source, compile it into the bundle's folder, load "de", then look
// texts up. The compiled file must be in place before LoadLocalizations is called.
TEST_F(Translations, CompiledFileInTheBundleTranslates) {
    const std::string folder = QtCoreTest::BundleFolder() + "/Contents/Resources/Translations";
    const std::string source = QtCoreTest::Root() + "/de.ts";
    std::ofstream(source) << kGermanSource;
    const char* lrelease = std::getenv("TESSARO_LRELEASE");
    // A missing tool fails the test instead of skipping it, and stops here before a null pointer
    // reaches std::string.
    ASSERT_NE(lrelease, nullptr) << "lrelease (qt6-l10n-tools) was not found at configure time";
    // The quotes are needed because the bundle folder is named "My App.app", and the shell would
    // split the path at the space.
    const std::string command = std::string(lrelease) + " -silent '" + source + "' -qm '" + folder + "/de.qm'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    NVQTTranslationManager* manager = NVQTTranslationManager::GetInstance();
    QtCoreTest::LogCapture log;
    manager->LoadLocalizations("de");
    // The request says "de", while the log text and the translator's language use the full
    // "de_DE".
    EXPECT_FALSE(log.Contains("Could not load the 'de_DE' localization"));
    ASSERT_NE(manager->GetTranslator(), nullptr);
    EXPECT_EQ(manager->GetTranslator()->language(), QStringLiteral("de_DE"));
    // This lookup goes through QCoreApplication instead of the manager, so it succeeds only if the
    // translator was installed as well as loaded.
    EXPECT_EQ(QCoreApplication::translate("NVQTBaseApplication", "Quit"), QStringLiteral("Beenden")) << "installed";
    EXPECT_EQ(manager->GetLocalizationFromContext("TranslationsTest", QStringLiteral("Hello")), QStringLiteral("Hallo"));
    // An unknown text, or a known one under the wrong context, comes back as it was passed in, not
    // empty.
    EXPECT_EQ(manager->GetLocalizationFromContext("TranslationsTest", QStringLiteral("Goodbye")),
              QStringLiteral("Goodbye"));
    EXPECT_EQ(manager->GetLocalizationFromContext("Elsewhere", QStringLiteral("Hello")), QStringLiteral("Hello"));
}

TEST_F(Translations, MissingLanguageIsLoggedButEnglishIsNot) {
    NVQTTranslationManager* manager = NVQTTranslationManager::GetInstance();
    {
        // Each language gets its own scope, so its capture starts empty and ends before the next
        // one registers. Overlapping captures would not work, as the destructor of either one
        // clears the logger's callback.
        QtCoreTest::LogCapture log;
        manager->LoadLocalizations("fr");
        EXPECT_TRUE(log.Contains("Could not load the 'fr_FR' localization"));
        // Two files are involved per language: the program's own, which is absent for French, and
        // Qt's, which must load. Only the first absence may be logged.
        EXPECT_FALSE(log.Contains("Could not load the Qt"));
        // A German translator left installed by another test would answer "Beenden" here.
        EXPECT_EQ(QCoreApplication::translate("NVQTBaseApplication", "Quit"), QStringLiteral("Quit"));
        EXPECT_EQ(manager->GetLocalizationFromContext("TranslationsTest", QStringLiteral("Hello")),
                  QStringLiteral("Hello"));
        ASSERT_NE(manager->GetTranslator(), nullptr) << "Qt's own French file";
        EXPECT_FALSE(manager->GetTranslator()->isEmpty());
        // "Maj" comes from Qt's French file, so key names are translated even though the program
        // has no French texts. An unknown key is returned unchanged.
        EXPECT_EQ(manager->GetLocalizationFromQShortcutContext(QStringLiteral("Shift")), QStringLiteral("Maj"));
        EXPECT_EQ(manager->GetLocalizationFromQShortcutContext(QStringLiteral("no such key")),
                  QStringLiteral("no such key"));
    }
    {
        QtCoreTest::LogCapture log;
        manager->LoadLocalizations("en");
        EXPECT_FALSE(log.Contains("Could not load")) << "English needs no file of the program's";
        ASSERT_NE(manager->GetTranslator(), nullptr) << "the empty English translator";
        // English leaves a translator object without entries, so callers get a non-null pointer
        // although nothing is translated.
        EXPECT_TRUE(manager->GetTranslator()->isEmpty());
    }
    {
        QtCoreTest::LogCapture log;
        manager->LoadLocalizations("xx");  // no language Qt knows: neither file exists
        // QLocale turns an unknown language code into the C locale, which is why the message names
        // 'C' and not 'xx'.
        EXPECT_TRUE(log.Contains("Could not load the Qt 'C' localization"));
        // Unlike English, a failed load leaves a null translator, so callers of GetTranslator must
        // check for it. The shortcut lookup copes with this and returns the key itself.
        EXPECT_EQ(manager->GetTranslator(), nullptr);
        EXPECT_EQ(manager->GetLocalizationFromQShortcutContext(QStringLiteral("Shift")), QStringLiteral("Shift"));
    }
}

}  // namespace
