// Power-decibel conversions shared by the gain units, the fader, the mixer and the gain control:
// v dB stands for the linear gain 10^(v / 10).
//
// Threads: any.
#pragma once

class CGainSection {
public:
    // 10^(dB / 10).
    static double DBToLevel(double dB);
    // 10 log10(level), raised to floor when below it; floor for a level of 0 or less.
    static double LevelToDB(double level, double floor);
};
