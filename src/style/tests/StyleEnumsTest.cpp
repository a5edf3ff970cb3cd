// The style enumerations through the meta-object system: keys by name, the feature flags,
// meta-type names and debug prints.
#include "style/Style.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QMetaEnum>
#include <QMetaType>

namespace {

// Looks a key up in the meta-object of E. keyToValue gives -1 for an unknown key, which an
// enumeration could also hold as a value, so ok decides and a miss comes back as -100.
template <typename E>
int keyValue(const char* key)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<E>().keyToValue(key, &ok);
    return ok ? value : -100;
}

TEST(StyleEnums, KeysAreLookedUpExactlyByName)
{
    EXPECT_EQ(keyValue<NQUStyle::OSColor>("colorLabel"), 0);
    EXPECT_EQ(keyValue<NQUStyle::OSColor>("colorControlAccent"), 21);
    EXPECT_EQ(keyValue<NQUStyle::OSColor>("colorShadow"), 35);
    // Values 0 for colorLabel and 35 for colorShadow fit 36 keys numbered without gaps, so a
    // colour inserted between them breaks these numbers.
    EXPECT_EQ(QMetaEnum::fromType<NQUStyle::OSColor>().keyCount(), 36);
    EXPECT_EQ(keyValue<NQUStyle::OSColorEffect>("colorEffectRollover"), 4);
    EXPECT_EQ(keyValue<NQUStyle::OSShowScrollBars>("scrollBarsAlways"), 3);
    EXPECT_EQ(keyValue<NQUStyle::OSThemeScope>("scopeApplication"), 1);
    EXPECT_EQ(keyValue<NQUStyle::OSTheme>("themeDark"), 3);
    EXPECT_EQ(keyValue<NQUStyle::ImageMode>("hover"), 3);
    EXPECT_EQ(QMetaEnum::fromType<NQUStyle::ImageMode>().keyCount(), 4);
    EXPECT_EQ(keyValue<NQUStyle::LabelLayout>("imageRight"), 1);
    EXPECT_EQ(keyValue<NQUStyle::OpticalAlignment>("alignHalf"), 1);
    // Case-sensitive, as sheets are matched.
    EXPECT_EQ(keyValue<NQUStyle::OpticalAlignment>("alignhalf"), -100);
    EXPECT_EQ(keyValue<NQUStyle::OSColor>("ColorLabel"), -100);
}

TEST(StyleEnums, FeaturesAreAFlagEnumeration)
{
    // The lookup goes through the QFlags type, yet enumName gives the single-flag enumeration,
    // hence no plural s below.
    const QMetaEnum features = QMetaEnum::fromType<NQUStyle::QtUIFeatures>();
    EXPECT_TRUE(features.isFlag());
    EXPECT_STREQ(features.enumName(), "QtUIFeature");
    const NQUStyle::QtUIFeatures program = NQUStyle::featAll | NQUStyle::overEnableMacOSHover;
    EXPECT_EQ(int(program), 0x11F);
    EXPECT_EQ(int(NQUStyle::featAll),
              NQUStyle::featCore | NQUStyle::featTweakWindow | NQUStyle::featTweakAppearance |
                  NQUStyle::featTweakAppPalette | NQUStyle::featTweakAppFont);
    EXPECT_EQ(features.valueToKeys(0x101), QByteArray("featCore|overEnableMacOSHover"));
    bool ok = false;
    // keysToValue splits the text at each bar and ORs the values, undoing valueToKeys above; an
    // unknown name would clear ok.
    EXPECT_EQ(features.keysToValue("featCore|overEnableMacOSHover", &ok), 0x101);
    EXPECT_TRUE(ok);
}

TEST(StyleEnums, AreRegisteredMetaTypesThatPrintTheirKeys)
{
    EXPECT_STREQ(QMetaType::fromType<NQUStyle::OSColor>().name(), "NQUStyle::OSColor");
    EXPECT_STREQ(QMetaType::fromType<NQUStyle::QtUIFeature>().name(), "NQUStyle::QtUIFeature");
    // fromName finds a type by text only once it is registered, and fromType alone does not
    // register it.
    EXPECT_EQ(QMetaType::fromName("NQUStyle::OSTheme"), QMetaType::fromType<NQUStyle::OSTheme>());

    QString text;
    // The temporary QDebug ends with this statement, so text is complete on the next line; nospace
    // keeps a trailing blank out of it.
    QDebug(&text).nospace() << NQUStyle::OSTheme(3);
    EXPECT_EQ(text, QStringLiteral("NQUStyle::themeDark"));
    // QDebug appends to the string, so the first result has to go before the second print.
    text.clear();
    QDebug(&text).nospace() << NQUStyle::colorEffectPressed;
    EXPECT_EQ(text, QStringLiteral("NQUStyle::colorEffectPressed"));
}

}  // namespace
