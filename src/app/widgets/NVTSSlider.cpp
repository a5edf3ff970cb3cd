/*
 * Attaches value texts to a styled slider, either as a feedback function or, for percent, as a
 * format property. The decibel value travels through the slider's "decibels" property:
 * setSliderDecibels stores it, clearSliderDecibels removes it and decibelsText reads it back. The
 * set-up functions ignore a null slider, while decibelsText and directMonitorText need a real one.
 */
#include "app/widgets/NVTSSlider.h"

#include "app/NVTSTranslation.h"
#include "style/widgets/Slider.h"

#include <QVariant>

using NVTSTranslation::Tr;

void NVTSSlider::setupSliderTooltipOffset(NQUSlider* slider)
{
    if (slider)
        slider->setProperty("tooltipOffset", QStringLiteral("8px"));
}

void NVTSSlider::setSliderDecibels(NQUSlider* slider, int decibels)
{
    if (slider)
        slider->setProperty("decibels", decibels);
}

void NVTSSlider::clearSliderDecibels(NQUSlider* slider)
{
    // Setting an invalid QVariant removes a dynamic property, so decibelsText then falls back to
    // its percentage.
    if (slider)
        slider->setProperty("decibels", QVariant());
}

void NVTSSlider::setupSliderAsDecibelsSlider(NQUSlider* slider)
{
    if (!slider)
        return;
    slider->setEnableFeedback(true, &NVTSSlider::decibelsText);
    setupSliderTooltipOffset(slider);
}

void NVTSSlider::setupSliderAsDirectMonitorSlider(NQUSlider* slider)
{
    if (!slider)
        return;
    slider->setEnableFeedback(true, &NVTSSlider::directMonitorText);
    setupSliderTooltipOffset(slider);
}

void NVTSSlider::setupSliderAsPolarizationSlider(NQUSlider* slider)
{
    if (!slider)
        return;
    slider->setEnableFeedback(true, &NVTSSlider::polarizationText);
    setupSliderTooltipOffset(slider);
}

void NVTSSlider::setupSliderAsPercentSlider(NQUSlider* slider)
{
    if (!slider)
        return;
    slider->setProperty("tooltipFormat", QStringLiteral("%1 %"));
    setupSliderTooltipOffset(slider);
}

QString NVTSSlider::decibelsText(const NQUSlider* slider, int value, bool measuring)
{
    // "-200 dB" serves as the widest text, whatever value is stored.
    if (measuring)
        return Tr("%1 %2").arg(-200).arg(Tr("dB"));
    const QVariant decibels = slider->property("decibels");
    if (decibels.isValid())
        return Tr("%1 %2").arg(decibels.toInt()).arg(Tr("dB"));
    // The scale runs backwards: with a maximum of 100, value 30 reads "70 %".
    return Tr("%1 %").arg(slider->maximum() - value);
}

QString NVTSSlider::directMonitorText(const NQUSlider* slider, int value, bool measuring)
{
    // The two shares add up to the maximum: of 100, value 30 gives Mic 70 and PC 30. Measuring
    // puts the maximum on both sides, which is wider than any real pair.
    const int mic = measuring ? slider->maximum() : slider->maximum() - value;
    const int pc = measuring ? slider->maximum() : value;
    return Tr("%1: %2 % / %3: %4 %").arg(Tr("Mic")).arg(mic).arg(Tr("PC")).arg(pc);
}

QString NVTSSlider::polarizationText(const NQUSlider*, int value, bool)
{
    // Both limits belong to the outer patterns: 25 is still omnidirectional, 26 to 74 are
    // cardioid, and 75 is already bidirectional.
    if (value <= 25)
        return Tr("Omnidirectional");
    if (value < 75)
        return Tr("Cardioid");
    return Tr("Bidirectional");
}
