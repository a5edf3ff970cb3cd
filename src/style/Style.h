// The enumerations of the style library. Their keys are words of the style-sheet language
// (osColor(colorControlAccent, pressed), qproperty-optical: alignHalf), so the namespace
// carries a meta-object: keys are looked up by name through QMetaEnum, each enumeration is a
// registered meta-type ("NQUStyle::OSColor", ...), and a debug print shows the key.
// Threads: constants only.
#pragma once

#include <QFlags>
#include <QObject>

namespace NQUStyle {
Q_NAMESPACE

// What the style engine is started with; the program uses featAll | overEnableMacOSHover.
enum QtUIFeature : int {
    featCore = 0x1,
    featTweakWindow = 0x2,
    featTweakAppearance = 0x4,
    featTweakAppPalette = 0x8,
    featTweakAppFont = 0x10,
    featAll = 0x1F,
    overEnableMacOSHover = 0x100,
};
Q_DECLARE_FLAGS(QtUIFeatures, QtUIFeature)
Q_FLAG_NS(QtUIFeatures)

// The semantic colours of the system appearance.
enum OSColor : int {
    colorLabel = 0,
    colorSecondaryLabel,
    colorTertiaryLabel,
    colorQuaternaryLabel,
    colorText,
    colorPlaceholderText,
    colorSelectedText,
    colorTextBackground,
    colorSelectedTextBackground,
    colorKeyboardFocusIndicator,
    colorUnemphasizedSelectedText,
    colorUnemphasizedSelectedTextBackground,
    colorLink,
    colorSeparator,
    colorSelectedContentBackground,
    colorUnemphasizedSelectedContentBackground,
    colorSelectedMenuItemText,
    colorGrid,
    colorHeaderText,
    colorAlternatingContentBackground1,
    colorAlternatingContentBackground2,
    colorControlAccent,
    colorControl,
    colorControlBackground,
    colorControlText,
    colorDisabledControlText,
    colorSelectedControl,
    colorSelectedControlText,
    colorAlternateSelectedControlText,
    colorScrubberTexturedBackground,
    colorWindowBackground,
    colorWindowFrameText,
    colorUnderPageBackground,
    colorFindHighlight,
    colorHighlight,
    colorShadow,
};
Q_ENUM_NS(OSColor)

enum OSColorEffect : int {
    colorEffectNone = 0,
    colorEffectPressed = 1,
    colorEffectDeepPressed = 2,
    colorEffectDisabled = 3,
    colorEffectRollover = 4,
};
Q_ENUM_NS(OSColorEffect)

enum OSShowScrollBars : int {
    scrollBarsUnknown = 0,
    scrollBarsAutomatic = 1,
    scrollBarsWhenScrolling = 2,
    scrollBarsAlways = 3,
};
Q_ENUM_NS(OSShowScrollBars)

enum OSThemeScope : int {
    scopeSystem = 0,
    scopeApplication = 1,
};
Q_ENUM_NS(OSThemeScope)

enum OSTheme : int {
    themeSystem = 0,
    themeAuto = 1,
    themeLight = 2,
    themeDark = 3,
};
Q_ENUM_NS(OSTheme)

// The state variants of one image of an image button or image label.
enum ImageMode : int {
    normal = 0,
    pressed = 1,
    disabled = 2,
    hover = 3,
};
Q_ENUM_NS(ImageMode)

enum LabelLayout : int {
    imageLeft = 0,
    imageRight = 1,
};
Q_ENUM_NS(LabelLayout)

enum OpticalAlignment : int {
    alignNone = 0,
    alignHalf = 1,
    alignFull = 2,
};
Q_ENUM_NS(OpticalAlignment)

}  // namespace NQUStyle

Q_DECLARE_OPERATORS_FOR_FLAGS(NQUStyle::QtUIFeatures)
