/*
 * Turns the button's setters into writes of named dynamic properties that the style sheet reads.
 * The three keyed setters pass the write to NVTSWidget with this button as target and repolish
 * when it reports a change and the caller asked for it. The image and colour setters build on them
 * with fixed keys and always ask for the repolish.
 */
#include "app/widgets/NVTSImageButton.h"

#include "app/widgets/NVTSWidget.h"

#include <QImage>

NVTSImageButton::NVTSImageButton(QWidget* parent)
    : NQUImageButtonEx(parent)
{
}

NVTSImageButton::NVTSImageButton(const QString& text, QWidget* parent)
    : NQUImageButtonEx(text, parent)
{
}

bool NVTSImageButton::setStringForPropertyKey(const QString& value, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setStringForPropertyKey(this, value, key);
    if (changed && repolish)
        onRepolish();
    return changed;
}

bool NVTSImageButton::setBooleanForPropertyKey(bool value, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setBooleanForPropertyKey(this, value, key);
    if (changed && repolish)
        onRepolish();
    return changed;
}

bool NVTSImageButton::setColorForPropertyKey(const QColor& color, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setColorForPropertyKey(this, color, key);
    if (changed && repolish)
        onRepolish();
    return changed;
}

void NVTSImageButton::setImageName(const QString& name)
{
    setStringForPropertyKey(name, "nqss-var-imageName", true);
}

void NVTSImageButton::setImageNameChecked(const QString& name)
{
    setStringForPropertyKey(name, "nqss-var-imageNameChecked", true);
}

// Modes 1 and 2 share the pressed key, so setting mode 2 after mode 1 replaces the colour of both.
const char* NVTSImageButton::colorKeyForMode(int mode)
{
    switch (mode) {
    case 0:
        return "nqss-var-normal_color";
    case 1:
    case 2:
        return "nqss-var-pressed_color";
    case 3:
        return "nqss-var-disabled_color";
    case 4:
        return "nqss-var-hover_color";
    default:
        return nullptr;
    }
}

void NVTSImageButton::setColorForMode(const QColor& color, NQUStyle::OSColorEffect mode)
{
    // A mode without a key, such as 5, gives null and the call ends without touching a property.
    if (const char* key = colorKeyForMode(int(mode)))
        setColorForPropertyKey(color, key, true);
}

void NVTSImageButton::setBackgroundColor(const QColor& color)
{
    setColorForPropertyKey(color, "nqss-var-background_color", true);
}

void NVTSImageButton::setBorderRadius(const int& radius)
{
    NVTSWidget::setIntegerForPropertyKey(this, radius, "nqss-var-border_radius");
}

void NVTSImageButton::clearImage()
{
    // Both image modes get a null image before the single repolish, so the button is restyled
    // once.
    setImage(QImage(), NQUStyle::ImageMode(0), false);
    setImage(QImage(), NQUStyle::ImageMode(1), false);
    onRepolish();
}
