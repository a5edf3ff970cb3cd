/*
 * Converts between decibels and linear gain; 3 dB is a gain of about 1.995.
 */
#include "sockets/gain/CGainSection.h"

#include <cmath>

double CGainSection::DBToLevel(double dB)
{
    return std::pow(10.0, dB * 0.1);
}

double CGainSection::LevelToDB(double level, double floor)
{
    // The negated test also sends NaN to the floor.
    if (!(level > 0.0))
        return floor;
    const double dB = 10.0 * std::log10(level);
    return dB < floor ? floor : dB;
}
