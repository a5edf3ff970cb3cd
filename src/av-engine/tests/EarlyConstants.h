// Constants read by a static initialiser of ConstantsEarlyReader.cpp.
#pragma once

#include "av-engine/NVAVAudioFormat.h"

#include <cstdint>
#include <string>

// Holds copies, so each member keeps what was readable when the constructor ran, even if the
// constant itself changed later.
struct EarlyConstants {
    EarlyConstants();
    std::string commonObserver;
    std::string traceLog;
    std::string pinOutput2;
    std::string settingsFile;
    int64_t oneMinute = 0;
    int64_t twoMinutes = 0;
    uint32_t floatRate = 0;
    NVAVAudioSampleType floatType = NVAVAudioSampleTypeNone;
    uint32_t int16Channels = 0;
};

// Without extern a const object at namespace scope would be local to each source file.
extern const EarlyConstants gEarlyConstants;
