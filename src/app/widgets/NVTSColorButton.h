// A flat colour swatch (LED colours): the sheet paints the state colours set here.
// Threads: GUI thread.
#pragma once

#include "style/Style.h"
#include "style/widgets/PushButton.h"

#include <QColor>

class NVTSColorButton : public NQUPushButton {
    Q_OBJECT
public:
    explicit NVTSColorButton(QWidget* parent = nullptr);
    NVTSColorButton(const QString& text, QWidget* parent = nullptr);

    bool setColorForPropertyKey(const QColor& color, const char* key, bool repolish);
    void setColor(const QColor& color, NQUStyle::OSColorEffect mode);
    // Normal, then darker pressed, lighter hover and half-transparent disabled colours.
    void setColor(const QColor& color);
};
