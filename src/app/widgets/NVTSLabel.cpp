/*
 * Stores font and colour choices as dynamic properties on the label, from which the style sheet
 * takes its look. The setters funnel into two property methods that repolish only when the value
 * changed, so repeating a call with the same value costs no restyling.
 */
#include "app/widgets/NVTSLabel.h"

#include "app/widgets/NVTSWidget.h"
#include "style/StyleCore.h"

NVTSLabel::NVTSLabel(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

NVTSLabel::NVTSLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

bool NVTSLabel::setStringForPropertyKey(const QString& value, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setStringForPropertyKey(this, value, key);
    if (changed && repolish)
        NQUStyleCore::instance()->repolish(this, false);
    return changed;
}

bool NVTSLabel::setIntegerForPropertyKey(int value, const char* key, bool repolish)
{
    const bool changed = NVTSWidget::setIntegerForPropertyKey(this, value, key);
    if (changed && repolish)
        NQUStyleCore::instance()->repolish(this, false);
    return changed;
}

void NVTSLabel::setFontSize(int size)
{
    setIntegerForPropertyKey(size, "nqss-var-font_size", true);
}

void NVTSLabel::setFontWeight(QFont::Weight weight)
{
    QString value;
    switch (int(weight)) {
    case 500:
        value = QStringLiteral("500");
        break;
    case 600:
        value = QStringLiteral("600");
        break;
    case 700:
        value = QStringLiteral("bold");
        break;
    case 800:
        value = QStringLiteral("800");
        break;
    default:
        // Returning here leaves the property as it was: after 700, a call with 400 keeps "bold".
        return;
    }
    setStringForPropertyKey(value, "nqss-var-font_weight", true);
}

void NVTSLabel::setTextColor(const QColor& color)
{
    // Half-transparent red (255, 0, 0, 128) is stored as "#ff0000".
    setStringForPropertyKey(color.name(QColor::HexRgb), "nqss-var-color", true);
}

void NVTSLabel::setDisabledTextColor(const QColor& color)
{
    // Uses a separate key, so the normal text colour is kept.
    setStringForPropertyKey(color.name(QColor::HexRgb), "nqss-var-color_disabled", true);
}
