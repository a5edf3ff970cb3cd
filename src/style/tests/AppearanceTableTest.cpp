// The built-in colour table, the observer's forwarding, the Linux helper and the portable
// "#RGB" colour reader.
#include "style/appearance/AppearanceHelper.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace NQUStyle;

// Supplies the theme and the scroll bar answer and leaves osColor() to the base class, so the
// tests exercise the real table. The theme is a plain member that a test may change between calls.
class FixedTheme : public NQUAppearanceObserverImp {
public:
    OSTheme theme = themeLight;
    OSTheme osInterfaceTheme(OSThemeScope) const override { return theme; }
    OSShowScrollBars osShowScrollBars() override { return scrollBarsWhenScrolling; }
    // Lets a test raise the base class's signal as a platform implementation would.
    void changeColors() { Q_EMIT systemColorsChanged(); }
};

// An invalid QColor also names itself "#000000", so without this word a refused colour would pass
// for the black rows of the table.
QString name(const QColor& color)
{
    return color.isValid() ? color.name() : QStringLiteral("invalid");
}

TEST(AppearanceTable, Colors)
{
    FixedTheme table;
    // Effect and theme are plain ints so that rows can hold values outside the enums, such as
    // effect 5 or theme 4.
    struct Case {
        OSColor color;
        int effect;
        int theme;
        const char* expected;
    };
    // Effects shift the base colour and clamp at the ends. For the dark accent #007aff, pressed
    // adds 46 to each channel: 0x00 becomes 0x2e, 0x7a becomes 0xa8 and 0xff stays, giving
    // #2ea8ff. Rollover and deep pressed add 61, giving #3db7ff.
    const Case cases[] = {
        {colorControlAccent, colorEffectNone, themeDark, "#007aff"},
        {colorControlAccent, colorEffectPressed, themeDark, "#2ea8ff"},
        {colorControlAccent, colorEffectRollover, themeDark, "#3db7ff"},
        {colorControlAccent, colorEffectDeepPressed, themeDark, "#3db7ff"},
        {colorControlAccent, colorEffectPressed, themeLight, "#005cd7"},
        {colorLabel, colorEffectDisabled, themeLight, "#000000"},
        {colorLabel, colorEffectNone, themeLight, "#000000"},
        {colorScrubberTexturedBackground, colorEffectDisabled, themeLight, "#007aff"},
        {colorScrubberTexturedBackground, colorEffectNone, themeLight, "#000000"},
        {colorScrubberTexturedBackground, colorEffectDisabled, themeDark, "#0a84ff"},
        {colorScrubberTexturedBackground, colorEffectNone, themeDark, "#000000"},
        {colorScrubberTexturedBackground, colorEffectPressed, themeDark, "#38b2ff"},
        {colorWindowBackground, colorEffectDisabled, themeDark, "#323232"},
        {colorShadow, colorEffectRollover, themeDark, "#3d3d3d"},
        {colorFindHighlight, colorEffectDeepPressed, themeLight, "#b7b700"},
        {colorAlternatingContentBackground2, colorEffectNone, themeLight, "#f4f5f5"},
        {colorAlternatingContentBackground2, colorEffectPressed, themeDark, "#3a3a3a"},
        {colorControl, colorEffectRollover, themeSystem, "#b7b7b7"},  // follows the light theme
        {colorControlAccent, 5, themeDark, "invalid"},
        {colorControlAccent, -1, themeDark, "invalid"},
        {colorControlAccent, colorEffectNone, 4, "invalid"},
        {OSColor(36), colorEffectNone, themeDark, "invalid"},
        {OSColor(-1), colorEffectNone, themeDark, "invalid"},
    };
    for (const Case& c : cases) {
        const QColor color = table.osColor(c.color, OSColorEffect(c.effect), OSTheme(c.theme));
        EXPECT_EQ(name(color), QString::fromLatin1(c.expected)) << c.color << " " << c.effect << " " << c.theme;
        if (color.isValid()) {
            // name() leaves alpha out, so opacity needs its own check.
            EXPECT_EQ(color.alpha(), 255);
        }
    }
    // themeAuto and themeSystem follow the current theme.
    table.theme = themeDark;
    // The same table object now answers with dark colours, so the theme is looked up per call and
    // not fixed at construction.
    EXPECT_EQ(name(table.osColor(colorControl, colorEffectPressed, themeAuto)), "#6d6d6d");
    EXPECT_EQ(name(table.osColor(colorControl, colorEffectPressed, themeSystem)), "#6d6d6d");
}

TEST(AppearanceTable, ObserverForwardsQuestionsAndSignals)
{
    auto imp = std::make_unique<FixedTheme>();
    // The observer takes ownership below; this pointer stays usable while the observer lives.
    FixedTheme* raw = imp.get();
    raw->theme = themeDark;
    NQUAppearanceObserver observer(std::move(imp));
    EXPECT_EQ(observer.osInterfaceTheme(scopeSystem), themeDark);
    EXPECT_EQ(observer.osShowScrollBars(), scrollBarsWhenScrolling);
    EXPECT_EQ(name(observer.osColor(colorTextBackground, colorEffectNone, themeSystem)), "#1e1e1e");
    QSignalSpy colors(&observer, &NQUAppearanceObserver::systemColorsChanged);
    raw->changeColors();
    // Everything runs on one thread, so the signal is delivered directly and no event loop is
    // needed.
    EXPECT_EQ(colors.size(), 1);
}

TEST(AppearanceHelper, InstallAnswersFalse)
{
    EXPECT_FALSE(NQUAppearanceHelper::install(nullptr));
}

TEST(AppearanceHelper, ColorWithHex)
{
    QColor c = NQUAppearanceHelper::colorWithHex(u"#f80");
    ASSERT_TRUE(c.isValid());
    EXPECT_FLOAT_EQ(c.redF(), 1.0f);
    // A single digit stands for itself doubled: 8 is 0x88, and 136/255 = 8/15. The tolerance
    // allows for QColor's 16-bit channels.
    EXPECT_NEAR(c.greenF(), 8 / 15.0, 1e-4);
    EXPECT_FLOAT_EQ(c.blueF(), 0.0f);
    EXPECT_FLOAT_EQ(c.alphaF(), 1.0f);
    c = NQUAppearanceHelper::colorWithHex(u"#8f80");
    // With four digits the first is alpha, so the 8 moves there and f becomes red.
    EXPECT_NEAR(c.alphaF(), 8 / 15.0, 1e-4);
    EXPECT_FLOAT_EQ(c.redF(), 1.0f);
    c = NQUAppearanceHelper::colorWithHex(u"#ff8000");
    // Two digits are taken as they are: 0x80 gives 128/255, about 0.502 against 0.533 for the
    // short form.
    EXPECT_NEAR(c.greenF(), 128 / 255.0, 1e-4);
    c = NQUAppearanceHelper::colorWithHex(u"#80ff8000");
    EXPECT_NEAR(c.alphaF(), 128 / 255.0, 1e-4);
    EXPECT_NEAR(c.greenF(), 128 / 255.0, 1e-4);
    c = NQUAppearanceHelper::colorWithHex(u"#AbCdEf");
    EXPECT_EQ(c.name(), QStringLiteral("#abcdef"));
    // Five digits, no hash, letters beyond f, a hash alone, nothing at all, and a full-width 8,
    // which Unicode counts as a digit but which is no hex digit here.
    for (const char16_t* bad : {u"#ff800", u"ff8000", u"#ff80zz", u"#", u"", u"#ff８000"})
        EXPECT_FALSE(NQUAppearanceHelper::colorWithHex(bad).isValid());
}

}  // namespace
