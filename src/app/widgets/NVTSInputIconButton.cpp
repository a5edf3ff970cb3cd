/*
 * Turns state changes of the icon button into style-sheet properties and selects how it is
 * painted. Both constructors share one fixed-size setup.
 */
#include "app/widgets/NVTSInputIconButton.h"

#include <cstring>

const QSize NVTSInputIconButton::kNVTSButtonSize(24, 24);

NVTSInputIconButton::NVTSInputIconButton(QWidget* parent)
    : NVTSImageButton(parent)
{
    setUp();
}

NVTSInputIconButton::NVTSInputIconButton(const QString& text, QWidget* parent)
    : NVTSImageButton(text, parent)
{
    setUp();
}

void NVTSInputIconButton::setUp()
{
    setFixedSize(kNVTSButtonSize);
    setIconSize(kNVTSButtonSize);
}

void NVTSInputIconButton::setForceHoverState(bool on)
{
    setBooleanForPropertyKey(on, "nqss-var-activate_force_hover", true);
}

void NVTSInputIconButton::setForceClickState(bool on)
{
    setBooleanForPropertyKey(on, "nqss-var-activate_force_click", true);
}

void NVTSInputIconButton::updateIconStyle(const char* typeKey, const QString& imageName)
{
    bool changed = false;
    if (typeKey && std::strlen(typeKey) > 0) {
        // The |= operator evaluates its right side even when changed is already true, so no
        // property write is skipped as it would be with a logical or. Restyling is left to the
        // single onRepolish() at the end.
        changed |= setBooleanForPropertyKey(true, typeKey, false);
        changed |= setBooleanForPropertyKey(true, "nqss-var-is_channel", false);
    }
    changed |= setStringForPropertyKey(imageName, "nqss-var-input_image", false);
    if (changed)
        onRepolish();
}

void NVTSInputIconButton::updateIconName(const QString& imageName)
{
    // The empty key skips the type branch, so a channel type set earlier stays.
    updateIconStyle("", imageName);
}

void NVTSInputIconButton::setDrawIconOnly(bool on)
{
    if (m_drawIconOnly == on)
        return;
    m_drawIconOnly = on;
    update();
}

void NVTSInputIconButton::paintEvent(QPaintEvent* event)
{
    // Names the QPushButton version directly to bypass NVTSImageButton's own painting.
    if (m_drawIconOnly)
        QPushButton::paintEvent(event);
    else
        NVTSImageButton::paintEvent(event);
}
