#pragma once
// What tests observe of the speech-enhancement library: the models alive and the process calls
// made. Product code never includes this header.
// Threads: any thread (the counters are atomics).

#include <cstdint>

namespace SpeechEnhancementSimulation {

// Models created and not yet freed.
int liveModels();
// SpeechEnhancementProcess calls since the last resetCounters.
uint64_t processCalls();
void resetCounters();

// The suppression depth in decibels (negative) that a strength maps to.
int suppressionForStrength(float strength);

}  // namespace SpeechEnhancementSimulation
