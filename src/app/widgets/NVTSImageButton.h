// The general image button: its look comes from the "NVTSImageButton" sheet through dynamic
// properties (image names, state colours, background, radius). Setters repolish only when a
// property really changed.
// Threads: GUI thread.
#pragma once

#include "style/Style.h"
#include "style/widgets/ImageButtonEx.h"

class NVTSImageButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVTSImageButton(QWidget* parent = nullptr);
    NVTSImageButton(const QString& text, QWidget* parent = nullptr);

    bool setStringForPropertyKey(const QString& value, const char* key, bool repolish);
    bool setBooleanForPropertyKey(bool value, const char* key, bool repolish);
    bool setColorForPropertyKey(const QColor& color, const char* key, bool repolish);

    void setImageName(const QString& name);
    void setImageNameChecked(const QString& name);
    // 0 normal, 1 and 2 pressed, 3 disabled, 4 hover; above 4 nothing.
    void setColorForMode(const QColor& color, NQUStyle::OSColorEffect mode);
    // An invalid colour removes the background look.
    void setBackgroundColor(const QColor& color);
    // Takes effect at the next repolish.
    void setBorderRadius(const int& radius);
    void clearImage();

    // The property of a colour state; null above 4.
    static const char* colorKeyForMode(int mode);
};
