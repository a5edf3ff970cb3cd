// Small appearance pieces of the platform layer: the dark tweak of a native widget (nothing
// to tweak on Linux) and the "#RGB", "#ARGB", "#RRGGBB", "#AARRGGBB" colour reader.
// Threads: GUI thread for install; colorWithHex is pure.
#pragma once

#include <QColor>
#include <QStringView>

class QWidget;

class NQUAppearanceHelper {
public:
    // Always false: the widget keeps its look (Linux windows take the palette instead).
    static bool install(QWidget* widget);
    // Components as fractions (a digit / 15, two digits / 255); alpha 1.0 when the form has
    // none. Invalid for a missing "#", another length or a non-hex digit.
    static QColor colorWithHex(QStringView text);
};
