// The program-wide tables of dB steps of our microphones: (normalised position, value) pairs,
// ascending. The control-surface service publishes a gain table and an output-volume table per
// model (gainSteps40 or gainSteps30 with outputVolumeSteps, gainSteps75 with
// outputVolumeStepsXLR); outputVolumeRawSteps maps the Cirro Cast's and Mini's output volume.
//
// Threads: constant after static initialisation; any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

extern const std::vector<std::pair<double, double>> gainSteps75;           // 0..75 dB
extern const std::vector<std::pair<double, double>> outputVolumeStepsXLR;  // -60..0 dB
extern const std::vector<std::pair<double, double>> gainSteps40;           // 0..40 dB
extern const std::vector<std::pair<double, double>> outputVolumeSteps;     // -60..0 dB
extern const std::vector<std::pair<double, double>> gainSteps30;           // 0..30 dB
extern const std::vector<std::pair<double, int32_t>> outputVolumeRawSteps; // raw 1/256 dB
