// An image button that shows one SVG drawing in its own colours and derives the hover,
// pressed and disabled images from it. The four renderings are shared through the pixmap cache.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVTSMultiColoredImageButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVTSMultiColoredImageButton(QWidget* parent = nullptr);

    void SetSvgIconPath(const QString& path);

    // Every pixel whose value is not 0 becomes the opaque result of transform on its RGB.
    static QImage transformed(const QImage& image, QColor (*transform)(const QColor&));
};
