// Substitute icons: a rounded square with centred text (the "+N" badge of the app icons).
// Threads: GUI thread.
#pragma once

#include <QColor>
#include <QPixmap>

#include <string>

class NVTSPaintingTools {
public:
    // A 100 x 100 pixmap; corners outside the rounding stay transparent.
    static QPixmap RoundedRectWithTextForAppIcons(const std::string& text, const QColor& textColor,
                                                  const QColor& backgroundColor);
};
