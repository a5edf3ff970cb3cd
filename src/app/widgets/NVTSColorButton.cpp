/*
 * Keeps one colour per button state under a property key and repolishes only when a value really
 * changed. The single-colour overload derives the four states and sends each through the per-mode
 * overload, which looks up the key.
 */
#include "app/widgets/NVTSColorButton.h"

#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSWidget.h"

NVTSColorButton::NVTSColorButton(QWidget* parent)
    : NQUPushButton(parent)
{
}

NVTSColorButton::NVTSColorButton(const QString& text, QWidget* parent)
    : NQUPushButton(parent)
{
    setText(text);
}

bool NVTSColorButton::setColorForPropertyKey(const QColor& color, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setColorForPropertyKey(this, color, key);
    if (changed && repolish)
        onRepolish();
    return changed;
}

void NVTSColorButton::setColor(const QColor& color, NQUStyle::OSColorEffect mode)
{
    // A mode without a key sets nothing.
    if (const char* key = NVTSImageButton::colorKeyForMode(int(mode)))
        setColorForPropertyKey(color, key, true);
}

void NVTSColorButton::setColor(const QColor& color)
{
    setColor(color, NQUStyle::colorEffectNone);
    // These scale the HSV value by 1.2: 120 becomes 100 when pressed and 144 on hover, while black
    // stays black.
    setColor(color.darker(120), NQUStyle::colorEffectPressed);
    setColor(color.lighter(120), NQUStyle::colorEffectRollover);
    setColor(QColor(color.red(), color.green(), color.blue(), 127), NQUStyle::colorEffectDisabled);
}
