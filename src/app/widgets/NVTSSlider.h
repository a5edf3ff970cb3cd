// Set-ups for the styled slider: the value balloon's offset and text formats (decibels,
// direct-monitor balance, polar pattern, percent). Callers own range, step and value.
// Threads: GUI thread.
#pragma once

#include <QString>

class NQUSlider;

class NVTSSlider {
public:
    static void setupSliderTooltipOffset(NQUSlider* slider);
    static void setSliderDecibels(NQUSlider* slider, int decibels);
    static void clearSliderDecibels(NQUSlider* slider);
    static void setupSliderAsDecibelsSlider(NQUSlider* slider);
    static void setupSliderAsDirectMonitorSlider(NQUSlider* slider);
    static void setupSliderAsPolarizationSlider(NQUSlider* slider);
    static void setupSliderAsPercentSlider(NQUSlider* slider);

    // The balloon texts; measuring asks for the widest text with value = the maximum.
    static QString decibelsText(const NQUSlider* slider, int value, bool measuring);
    static QString directMonitorText(const NQUSlider* slider, int value, bool measuring);
    static QString polarizationText(const NQUSlider* slider, int value, bool measuring);
};
