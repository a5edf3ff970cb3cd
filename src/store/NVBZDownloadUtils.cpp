/*
 * Builds the display texts of the download list from plain numbers. Byte counts are scaled by 1024
 * and get at most one decimal; durations lose detail as they grow, from exact seconds to whole
 * hours. Words for hours, minutes and seconds go through tr with a count, which lets a translation
 * pick the plural form.
 */
#include "store/NVBZDownloadUtils.h"

#include <QObject>

#include <cmath>

namespace {

// Integer division does the rounding: 31 with step 5 gives 35 / 5 * 5 = 35, and an exact multiple
// stays. The step must not be 0.
uint64_t roundUpTo(uint64_t value, uint64_t step)
{
    return (value + step - 1) / step * step;
}

QString hours(uint64_t h)
{
    return QObject::tr("%n hour(s)", nullptr, static_cast<int>(h));
}

QString minutes(uint64_t m)
{
    return QObject::tr("%n minute(s)", nullptr, static_cast<int>(m));
}

QString seconds(uint64_t s)
{
    return QObject::tr("%n second(s)", nullptr, static_cast<int>(s));
}

// Minutes and rounded seconds; seconds rounded up to a whole minute carry into the minutes,
// so "1 minute 60 seconds" reads "2 minutes".
QString minutesAndSeconds(uint64_t m, uint64_t s, bool translatedFormat)
{
    if (s >= 60)
        return minutes(m + 1);
    const QString format = translatedFormat ? QObject::tr("%1 %2") : QStringLiteral("%1 %2");
    return format.arg(minutes(m), seconds(s));
}

}  // namespace

QString NVBZDownloadUtils::bytesToDisplayText(uint64_t bytes)
{
    static const char* const kUnits[] = {"Bytes", "kB", "MB", "GB", "TB"};
    const double x = static_cast<double>(bytes);
    int step = 0;
    double scale = 1.0;
    // Strictly greater, so 1024 stays in bytes and 1025 moves on to kB.
    while (x / (scale * 1024.0) > 1.0) {
        scale *= 1024.0;
        ++step;
    }
    const double value = x / scale;
    const double tenths = std::trunc(value * 10.0);
    // Judged on the cut tenth, while number() rounds: 2047 bytes are 1.999 kB, cut to 1.9, printed
    // as "2.0 kB".
    const int decimals = std::fmod(tenths, 10.0) != 0.0 ? 1 : 0;
    const QString unit = step < 5 ? QString::fromLatin1(kUnits[step]) : QString();
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', decimals), unit);
}

QString NVBZDownloadUtils::progressText(uint64_t received, uint64_t total, uint64_t speed)
{
    QString text;
    if (total != 0)
        text += QObject::tr("%1 of %2").arg(bytesToDisplayText(received), bytesToDisplayText(total));
    if (speed != 0)
        text += QObject::tr(" (%1/sec)").arg(bytesToDisplayText(speed));
    return text;
}

QString NVBZDownloadUtils::timeToDisplayText(uint64_t t)
{
    const uint64_t h = t / 3600;
    const uint64_t r = t - 3600 * h;
    const uint64_t m = r / 60;
    const uint64_t s = t % 60;
    if (h >= 25)
        return {};
    if (h >= 2)
        return hours(h);
    if (h == 1)
        return r <= 59 ? hours(h) : QStringLiteral("%1 %2").arg(hours(h), minutes(m));
    if (r >= 180 || r == 120)
        return minutes(m);
    // From 121 to 179 seconds: 125 reads 2 minutes 15 seconds, while 170 rounds its 50 up to 60
    // and reads 3 minutes.
    if (r >= 121)
        return minutesAndSeconds(m, roundUpTo(s, 15), false);
    if (r >= 60)
        return minutesAndSeconds(m, roundUpTo(s, 5), true);
    if (s >= 31)
        return s > 55 ? minutes(1) : seconds(roundUpTo(s, 5));
    if (s >= 1)
        return seconds(s);
    return {};
}
