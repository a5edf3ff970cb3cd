// Scales a status-bar image proportionally into a target size, centred along the axis that
// has room to spare, keeping its template flag (an image the menu bar tints for light and dark
// bars). The flag travels as the image text kTemplateKey ("1" when set).
//
// Threads: any thread.
#pragma once

#include <QImage>
#include <QSizeF>

class NSImageScalingHelper {
public:
    static constexpr const char* kTemplateKey = "NSImageTemplate";

    // Null for a null or 0 by 0 source.
    static QImage imageByScalingProportionallyToSize(const QImage& source, const QSizeF& size);

    static bool isTemplate(const QImage& image);
    static void setTemplate(QImage& image, bool isTemplate);
};
