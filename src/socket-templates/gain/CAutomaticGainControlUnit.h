// One section of the automatic gain control: its configuration, its gain unit, its sliding
// window and its on/off state.
//
// Threads: the gain control's reading thread.
#pragma once

#include "socket-templates/gain/CSlidingWindowDataTracker.h"
#include "sockets/gain/CGainUnit.h"

class CAmplitudeMeterSet;

struct CGainControlSection {
    enum : uint32_t {
        kBoost = 1,           // amplifies quiet sound (clear: attenuates loud sound)
        kWaitForWindow = 2,   // no decision until the window is full
        kGate = 4,            // measurements below the gate level are ignored
        kRMS = 8,             // measures RMS (clear: peak)
    };

    double targetLevel;   // linear power-scale level
    double thresholdA;
    double thresholdB;
    double factor;        // gain while on; exactly 1: the gain that brings the level to the target
    double rateOn;        // exponential rate per second while on
    double rateOff;
    double window;        // seconds; negative: no averaging
    double gateLevel;
    uint32_t flags;
};

class CAutomaticGainControlUnit {
public:
    static constexpr int kBucketsPerSecond = 32;
    static constexpr double kLevelFloor = 1e-6;

    explicit CAutomaticGainControlUnit(const CGainControlSection& section);

    // Takes one measurement from the meters and sets the gain unit's targets and rates.
    void Update(const CAmplitudeMeterSet& meters);

    CGainUnit& GetGainUnit() { return m_gain; }
    const CGainUnit& GetGainUnit() const { return m_gain; }
    bool IsOn() const { return m_state != 0; }
    double GetCurrentLevel() const { return m_currentLevel; }
    const CSlidingWindowDataTracker& GetTracker() const { return m_tracker; }

private:
    void Decide(double level);
    void SetGains();

    CGainControlSection m_section;
    CGainUnit m_gain;
    CSlidingWindowDataTracker m_tracker;
    double m_lastLevel = 0.0;
    double m_currentLevel = 0.0;
    int32_t m_state = 0;
};
