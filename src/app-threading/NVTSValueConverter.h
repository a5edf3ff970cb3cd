// Conversion between engine values (0 to 1, or -1 to 1 when bipolar) and the integer values of
// sliders and the control-surface protocol (0 to 100, or -100 to 100): one rounding rule (half
// away from zero) and one clamp for the whole program.
//
// Threads: any thread (pure functions).
#pragma once

class NVTSValueConverter {
public:
    // value x 100, rounded half away from zero, clamped. NaN gives 0.
    static int convertFromEngineValue(double value, bool bipolar);
    static int restrictUIValue(int value, bool bipolar);
    // value / 100, clamped; no rounding.
    static double convertToEngineValue(int value, bool bipolar);
    // Clamped; NaN is returned unchanged.
    static double restrictEngineValue(double value, bool bipolar);
    // Whether both values show as the same unipolar slider value.
    static bool engineValuesEqualInConvertedUIValue(double a, double b);
};
