/*
 * Answers colour questions from a fixed table of hex texts, so a platform class has to supply only
 * the theme and the scroll-bar setting. A lookup checks the effect, settles on dark or light,
 * checks the colour, and then picks a row by colour and a column by effect. For the system and
 * auto themes it calls back into the platform class's osInterfaceTheme, so the answer follows the
 * current theme. Bad input gives an invalid QColor.
 */
#include "style/appearance/AppearanceObserverImp.h"

namespace {

// Per colour: light (none and disabled, pressed, deep pressed and rollover), then dark.
struct Row {
    // Both arrays share one column order, so osColor works out the column once and uses it for
    // either theme.
    const char* light[3];
    const char* dark[3];
};

// The row index is the number of the OSColor value, so the rows must stay in the enum's order. A
// colour added to the enum needs its row at the same place, and both the 36 here and the limit of
// 35 in osColor must follow.
constexpr Row kTable[36] = {
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorLabel
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#bababa", "#c9c9c9"}},  // colorSecondaryLabel
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#6d6d6d", "#7c7c7c"}},  // colorTertiaryLabel
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#474747", "#565656"}},  // colorQuaternaryLabel
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorText
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#6d6d6d", "#7c7c7c"}},  // colorPlaceholderText
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorSelectedText
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#1e1e1e", "#4c4c4c", "#5b5b5b"}},  // colorTextBackground
    {{"#b3d7ff", "#90b2d7", "#7594b7"}, {"#3f638b", "#6d91b9", "#7ca0c8"}},  // colorSelectedTextBackground
    {{"#0067f4", "#001737", "#001533"}, {"#1aa9ff", "#36607a", "#456f89"}},  // colorKeyboardFocusIndicator
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorUnemphasizedSelectedText
    {{"#dcdcdc", "#b6b6b6", "#989898"}, {"#464646", "#747474", "#838383"}},  // colorUnemphasizedSelectedTextBackground
    {{"#0068da", "#004bb4", "#003597"}, {"#419cff", "#6fcaff", "#7ed9ff"}},  // colorLink
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#474747", "#565656"}},  // colorSeparator
    {{"#0063e1", "#0047bb", "#00319d"}, {"#0058d0", "#2e86fe", "#3d95ff"}},  // colorSelectedContentBackground
    {{"#dcdcdc", "#b6b6b6", "#989898"}, {"#464646", "#747474", "#838383"}},  // colorUnemphasizedSelectedContentBackground
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorSelectedMenuItemText
    {{"#cccccc", "#a8a8a8", "#8b8b8b"}, {"#ffffff", "#474747", "#565656"}},  // colorGrid
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorHeaderText
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#1e1e1e", "#4c4c4c", "#5b5b5b"}},  // colorAlternatingContentBackground1
    {{"#f4f5f5", "#cccdcd", "#adaeae"}, {"#ffffff", "#3a3a3a", "#494949"}},  // colorAlternatingContentBackground2
    {{"#007aff", "#005cd7", "#0044b7"}, {"#007aff", "#2ea8ff", "#3db7ff"}},  // colorControlAccent
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#ffffff", "#6d6d6d", "#7c7c7c"}},  // colorControl
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#1e1e1e", "#4c4c4c", "#5b5b5b"}},  // colorControlBackground
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorControlText
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#6d6d6d", "#7c7c7c"}},  // colorDisabledControlText
    {{"#b3d7ff", "#90b2d7", "#7594b7"}, {"#3f638b", "#6d91b9", "#7ca0c8"}},  // colorSelectedControl
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorSelectedControlText
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorAlternateSelectedControlText
    {{"#000000", "#005cd7", "#0044b7"}, {"#000000", "#38b2ff", "#47c1ff"}},  // colorScrubberTexturedBackground
    {{"#ececec", "#c5c5c5", "#a6a6a6"}, {"#323232", "#606060", "#6f6f6f"}},  // colorWindowBackground
    {{"#000000", "#000000", "#000000"}, {"#ffffff", "#ffffff", "#ffffff"}},  // colorWindowFrameText
    {{"#969696", "#7c7c7c", "#666666"}, {"#282828", "#565656", "#656565"}},  // colorUnderPageBackground
    {{"#ffff00", "#d7d700", "#b7b700"}, {"#ffff00", "#ffff2e", "#ffff3d"}},  // colorFindHighlight
    {{"#ffffff", "#d7d7d7", "#b7b7b7"}, {"#b4b4b4", "#e2e2e2", "#f1f1f1"}},  // colorHighlight
    {{"#000000", "#000000", "#000000"}, {"#000000", "#2e2e2e", "#3d3d3d"}},  // colorShadow
};

}  // namespace

NQUAppearanceObserverImp::NQUAppearanceObserverImp(QObject* parent)
    : QObject(parent)
{
}

NQUAppearanceObserverImp::~NQUAppearanceObserverImp() = default;

// For example, colorLink with the pressed effect and the dark theme takes column 1 of the dark
// array, "#6fcaff"; with rollover and the light theme it takes column 2 of the light one,
// "#003597".
QColor NQUAppearanceObserverImp::osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect,
                                         NQUStyle::OSTheme theme) const
{
    // Has to be tested here, because the effect switch below sends unlisted values to column 0,
    // and an unknown effect would pass for a plain colour.
    if (int(effect) < 0 || int(effect) >= 5)
        return QColor();
    bool dark = false;
    switch (theme) {
    case NQUStyle::themeSystem:
    case NQUStyle::themeAuto:
        // A virtual call, so the platform's present theme decides. The result isn't stored, and
        // the next lookup asks again.
        dark = osInterfaceTheme(NQUStyle::scopeApplication) == NQUStyle::themeDark;
        break;
    case NQUStyle::themeLight:
        dark = false;
        break;
    case NQUStyle::themeDark:
        dark = true;
        break;
    // A theme value outside the four handled ones gives no colour rather than a guess at light.
    default:
        return QColor();
    }
    // Guards the array access below: the table has rows 0 to 35, and a number cast to the enum
    // could lie outside them.
    if (int(color) < 0 || int(color) > 35)
        return QColor();

    // The scrubber's disabled colour is the accent, not its plain black.
    if (color == NQUStyle::colorScrubberTexturedBackground && effect == NQUStyle::colorEffectDisabled)
        return QColor::fromString(QLatin1String(dark ? "#0a84ff" : "#007aff"));

    // None and disabled share column 0, so a disabled colour looks like the plain one, apart from
    // the scrubber case above. Deep pressed and rollover share column 2.
    int column = 0;
    switch (effect) {
    case NQUStyle::colorEffectPressed: column = 1; break;
    case NQUStyle::colorEffectDeepPressed:
    case NQUStyle::colorEffectRollover: column = 2; break;
    default: column = 0; break;
    }
    const Row& row = kTable[int(color)];
    // The hex text is parsed on each call; the table holds only character pointers, which lets it
    // be constexpr.
    return QColor::fromString(QLatin1String(dark ? row.dark[column] : row.light[column]));
}
