// The value syntax: colours, colour notations, font shorthands, gradients, lengths and
// image lists, each with its failure cases.
#include "style/QssParse.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

// Checks how NQUQssParse reads style values by comparing its results with literal expectations,
// then running tables of inputs that must be refused. A call such as rgb(10, 20, 30) travels as a
// two-element string list, the name first and the raw argument text second, and call() builds that
// list. Refusal shows only in the result: an invalid colour, a null string, an empty list or a
// found flag set to false. The fixture makes sure an application object exists before the first
// test; the tests share nothing else.
QVariant call(const char* name, const QString& arguments)
{
    return QStringList{QString::fromLatin1(name), arguments};
}

class QssParse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these
        // must be static and not locals that die with this function.
        static int argc = 1;
        static char name[] = "style-values-tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, hence the test for an existing one. The
        // new object is not deleted here, so it stays alive for the tests that build fonts.
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
};

TEST_F(QssParse, ColorForms)
{
    EXPECT_EQ(NQUQssParse::color(call("rgb", "10, 20, 30")), QColor(10, 20, 30));
    EXPECT_EQ(NQUQssParse::color(call("rgba", "10, 20, 30, 128")), QColor(10, 20, 30, 128));
    // Percentages and plain numbers may be mixed in one call.
    const QColor percent = NQUQssParse::color(call("rgb", "100%, 0, 50%"));
    EXPECT_DOUBLE_EQ(percent.redF(), 1.0);
    EXPECT_DOUBLE_EQ(percent.greenF(), 0.0);
    // The tolerance rules out 8-bit rounding: 127/255 is about 0.498 and 128/255 about 0.502, both
    // too far from 0.5. QColor's 16-bit channels can hold 32768/65535, about 0.500008, which
    // passes.
    EXPECT_NEAR(percent.blueF(), 0.5, 1e-4);
    EXPECT_EQ(percent.alpha(), 255);
    EXPECT_EQ(NQUQssParse::color(QStringLiteral("#ff0000")), QColor(255, 0, 0));
    EXPECT_EQ(NQUQssParse::color(QStringLiteral("red")), QColor(255, 0, 0));
    EXPECT_EQ(NQUQssParse::color(QColor(1, 2, 3)), QColor(1, 2, 3));

    const QVariant invalid[] = {
        call("rgb", "10, 20"),          // too few
        call("rgb", "10, 20, 30,"),     // trailing delimiter
        call("rgb", "10, 20, 30, 40"),  // too many
        call("rgb", "10, 20, 256"),     // out of range
        call("rgb", "101%, 0, 0"),
        call("rgb", "1.5, 0, 0"),       // real
        call("rgb", "1px, 0, 0"),       // other unit
        call("rgb", "a, 0, 0"),
        call("RGB", "1, 2, 3"),         // the name is case-sensitive
        call("rgb", "\"open"),          // unreadable
        QStringList{QStringLiteral("rgb")},
        QStringLiteral("rgb(255, 0, 0)"),  // only the list form reads components
        QVariant(42),
        QVariant(),
    };
    // The result must be an invalid QColor, which differs from black, so callers can tell a
    // refusal from a dark colour. EXPECT lets the loop go on to the remaining rows after a
    // failure.
    for (const QVariant& value : invalid)
        EXPECT_FALSE(NQUQssParse::color(value).isValid()) << value.toStringList().join(" | ").toStdString();
}

TEST_F(QssParse, ColorNotations)
{
    // Each pair of hex digits becomes one decimal component: 0a is 10, 1b is 27, 2c is 44. The
    // output has no spaces after the commas.
    EXPECT_EQ(NQUQssParse::hexColor2RgbFn(QStringLiteral("#0a1b2c")), QStringLiteral("rgb(10,27,44)"));
    EXPECT_EQ(NQUQssParse::hexColor2RgbFn(QStringLiteral("#ffffff")), QStringLiteral("rgb(255,255,255)"));
    // The three-digit form is refused here, although the image lists below accept #fff as a
    // colour.
    EXPECT_TRUE(NQUQssParse::hexColor2RgbFn(QStringLiteral("#fff")).isNull());
    EXPECT_TRUE(NQUQssParse::hexColor2RgbFn(QStringLiteral("ffffff")).isNull());
    EXPECT_TRUE(NQUQssParse::hexColor2RgbFn(QStringLiteral("#ffzzff")).isNull());  // two bytes only

    EXPECT_EQ(NQUQssParse::rgbFn2HexColor(QStringLiteral("rgb(10, 27, 44)")), QStringLiteral("#0a1b2c"));
    // Spaces around the call and its numbers are ignored, and small components are padded to two
    // digits, so 1 becomes 01.
    EXPECT_EQ(NQUQssParse::rgbFn2HexColor(QStringLiteral(" rgb( 1 ,2, 255 ) ")), QStringLiteral("#0102ff"));
    EXPECT_TRUE(NQUQssParse::rgbFn2HexColor(QStringLiteral("rgb(1,2,256)")).isNull());
    EXPECT_TRUE(NQUQssParse::rgbFn2HexColor(QStringLiteral("rgba(1,2,3,4)")).isNull());
    EXPECT_TRUE(NQUQssParse::rgbFn2HexColor(QStringLiteral("RGB(1,2,3)")).isNull());
    // This number does not fit in a 32-bit int; it must be refused and not wrap round to some
    // valid component.
    EXPECT_TRUE(NQUQssParse::rgbFn2HexColor(QStringLiteral("rgb(99999999999,2,3)")).isNull());
}

TEST_F(QssParse, FontShorthand)
{
    bool found = false;
    // Words are told apart by their form: keywords set weight or style, a number with a unit sets
    // the size, and a quoted string sets the family.
    QFont font = NQUQssParse::fontShorthand(QStringLiteral("bold italic 13px \"Helvetica\""), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(font.weight(), 700);
    EXPECT_EQ(font.style(), QFont::StyleItalic);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.family(), QStringLiteral("Helvetica"));

    // A bare whole number is a weight. Point sizes may be fractional, while 12.5px is refused
    // below; QFont stores pixel sizes as integers.
    font = NQUQssParse::fontShorthand(QStringLiteral("600 10.5pt"), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(font.weight(), 600);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 10.5);

    // The word normal applies to the style as well as the weight, so it undoes oblique. No size is
    // needed for the shorthand to count as found.
    font = NQUQssParse::fontShorthand(QStringLiteral("oblique normal"), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(font.style(), QFont::StyleNormal);  // the later word wins
    EXPECT_EQ(font.weight(), 400);

    // Unquoted family: the size is kept, the family is not, not found.
    font = NQUQssParse::fontShorthand(QStringLiteral("12px Helvetica"), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_NE(font.family(), QStringLiteral("Helvetica"));

    const QFont plain;
    // In these rows the rejected part comes first or is the whole value, so the font must equal an
    // untouched one. The unquoted family above fails later and keeps the size read before it.
    for (const QVariant& bad : {QVariant(QStringLiteral("12.5px")), QVariant(QStringLiteral("12em")),
                                QVariant(QStringLiteral("heavy 12px")), QVariant(QStringLiteral("1.5 12px")),
                                QVariant(12), QVariant(QStringLiteral("\"open"))}) {
        // Preset to the wrong answer, so a row passes only if the function really writes the flag
        // on failure.
        found = true;
        font = NQUQssParse::fontShorthand(bad, &found);
        EXPECT_FALSE(found) << bad.toString().toStdString();
        EXPECT_EQ(font, plain) << bad.toString().toStdString();
    }
}

TEST_F(QssParse, Gradient)
{
    // Stops are position and colour pairs separated by spaces alone; a comma between them is
    // refused below.
    QGradientStops stops = NQUQssParse::gradient(call("gradient", "0 #00ff00 0.75 yellow 1 #ff0000"));
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0], QGradientStop(0.0, QColor(0, 255, 0)));
    EXPECT_EQ(stops[1], QGradientStop(0.75, QColor(255, 255, 0)));
    EXPECT_EQ(stops[2], QGradientStop(1.0, QColor(255, 0, 0)));

    // Units are ignored, positions kept as written, rgb() calls read.
    stops = NQUQssParse::gradient(call("gradient", "50% rgb(1, 2, 3) 0 #000000"));
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0], QGradientStop(50.0, QColor(1, 2, 3)));
    EXPECT_EQ(stops[1].first, 0.0);

    // No stops at all gives the same empty list as a refusal, so the result alone cannot tell the
    // two apart.
    EXPECT_TRUE(NQUQssParse::gradient(call("gradient", "")).isEmpty());
    // One bad part discards the whole list: "0 #000000 1" holds a complete stop, but the position
    // left without a colour empties the result. An rgba() call is refused here even though color()
    // reads it.
    for (const QVariant& bad : {call("gradient", "0, #000000"), call("gradient", "0 #000000 1"),
                                call("gradient", "0 nocolor"), call("gradient", "#000000 0"),
                                call("gradient", "0 rgba(1, 2, 3, 4)"), call("Gradient", "0 #000000"),
                                QVariant(QStringLiteral("0 #000000"))})
        EXPECT_TRUE(NQUQssParse::gradient(bad).isEmpty()) << bad.toStringList().join(" | ").toStdString();
}

TEST_F(QssParse, Length)
{
    struct Case {
        QVariant value;
        double number;
        const char* unit;
        bool found;
    };
    // None and abc both give 0 with an empty unit; only the found flag separates a real zero
    // length from a failure.
    const Case cases[] = {
        {QStringLiteral("12px"), 12.0, "px", true},
        {QStringLiteral("2.5"), 2.5, "", true},
        {QStringLiteral("50%"), 50.0, "%", true},
        {QStringLiteral("None"), 0.0, "", true},
        {QStringLiteral("abc"), 0.0, "", false},
        {QStringLiteral(""), 0.0, "", false},
        {QVariant(3), 0.0, "", false},  // an integer type is not a length
        {QVariant(3.7), 4.0, "", true},  // rounded as QVariant::toInt does
    };
    for (const Case& c : cases) {
        // Both outputs start with wrong values, "stale" and the opposite of the expected flag, so
        // each row proves that they are overwritten on success and on failure alike.
        QString unit = QStringLiteral("stale");
        bool found = !c.found;
        EXPECT_EQ(NQUQssParse::length(c.value, &unit, &found), c.number) << c.value.toString().toStdString();
        EXPECT_EQ(unit, QString::fromLatin1(c.unit)) << c.value.toString().toStdString();
        EXPECT_EQ(found, c.found) << c.value.toString().toStdString();
    }
    // The unit and found pointers may be left out; the number comes back without its unit.
    EXPECT_EQ(NQUQssParse::length(QStringLiteral("7pt")), 7.0);
}

TEST_F(QssParse, ImagesModes)
{
    // Each entry pairs an image name with its colours keyed by mode.
    auto list = NQUQssParse::imagesModes(
        call("images", "\"a.svg\", normal: #ffffff, pressed: #c0c0c0, hover: solid"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].first, QStringLiteral("a.svg"));
    ASSERT_EQ(list[0].second.size(), 3);
    EXPECT_EQ(list[0].second[NQUStyle::normal], QColor(255, 255, 255));
    EXPECT_EQ(list[0].second[NQUStyle::pressed], QColor(0xc0, 0xc0, 0xc0));
    // The word solid is accepted but stores an invalid colour. The size of 3 checked above shows
    // that hover has an entry, so a mode being present does not mean its colour is valid.
    EXPECT_FALSE(list[0].second[NQUStyle::hover].isValid());

    // A new quoted name after a finished pair starts the next image without a comma. Mode names
    // ignore case, as Disabled shows, and the colon can be missing when the colour comes first.
    list = NQUQssParse::imagesModes(
        call("images", "\"a.svg\", #000 Disabled, normal: #fff, normal: #111 \"b.svg\", hover: #222"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].second[NQUStyle::disabled], QColor(0, 0, 0));  // colour before the mode
    EXPECT_EQ(list[0].second[NQUStyle::normal], QColor(0x11, 0x11, 0x11));  // the later one
    EXPECT_EQ(list[1].first, QStringLiteral("b.svg"));
    EXPECT_EQ(list[1].second[NQUStyle::hover], QColor(0x22, 0x22, 0x22));

    // Each failure reason.
    const QVariant bad[] = {
        QVariant(QStringLiteral("\"a.svg\", normal: #fff")),     // unexpected images type
        call("image", "\"a.svg\", normal: #fff"),                // unexpected images function
        call("images", "a, normal: #fff"),                       // url argument expected
        call("images", "\"a.svg\""),                             // comma delimiter expected
        call("images", "\"a.svg\" normal: #fff"),
        call("images", "\"a.svg\", sunny: #fff"),                // unexpected mode identifier
        call("images", "\"a.svg\", normal: #fff pressed: #000"), // duplicate mode identifier
        call("images", "\"a.svg\", : #fff"),                     // unexpected colon delimiter
        call("images", "\"a.svg\", normal, pressed: #000"),      // unexpected comma delimiter
        call("images", "\"a.svg\", normal; #fff"),               // unexpected delimiter
        call("images", "\"a.svg\", normal: 12"),                 // unexpected token
        call("images", "\"a.svg\", normal"),                     // unexpected EOL
        call("images", "\"a.svg\", #fff"),
        call("images", ""),
        call("images", "\"open"),
    };
    // A failure drops everything, including images already read. Repeating a mode in a new pair
    // replaces its colour, as above, but two modes inside one pair, with no comma between them,
    // are an error.
    for (const QVariant& value : bad)
        EXPECT_TRUE(NQUQssParse::imagesModes(value).isEmpty())
            << value.toStringList().join(" | ").toStdString();
}

}  // namespace
