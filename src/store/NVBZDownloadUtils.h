// What the download list shows: a byte count with its unit, the progress line of a running
// download and a duration in words.
//
// Threads: any thread that may use QObject::tr (pure functions).
#pragma once

#include <QString>

#include <cstdint>

class NVBZDownloadUtils {
public:
    // "1024 Bytes", "1.1 kB", "2.0 kB", "5 GB"; counts above 1024 TB have no unit ("2 ").
    static QString bytesToDisplayText(uint64_t bytes);
    // "<received> of <total>" when the total is known, then " (<speed>/sec)" when the speed
    // (bytes per second) is not 0.
    static QString progressText(uint64_t received, uint64_t total, uint64_t speed);
    // Hours, minutes and rounded seconds in words; empty for 0 and for 25 hours or more.
    static QString timeToDisplayText(uint64_t seconds);
};
