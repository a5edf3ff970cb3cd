// The fixed text forms of integer time that the measuring sockets and the loggers print.
//
// Threads: any thread; each call writes only to its buffer.
#pragma once

#include "sockets/time/LXTimeBase.h"

class CRelayBuffer;

// "<Forever>" for the largest value, "<Never>" for the smallest; otherwise local time as
// "hh:mm:ss.ffff" (ten-thousandths of a second), preceded by "yyyy-mm-dd " with the date.
void GetTimeStampDescription(CRelayBuffer& buffer, const LXTimeStamp& t, bool withDate);
// "1d 1h 1m 1s 1ms 1us 1ns" with zero fields left out ("0s" for 0); "<Enormous>" from
// 2^62 - 1 nanoseconds up.
void GetDurationDescription(CRelayBuffer& buffer, const LXDuration& d);
// "[TimeBase Era:<time without date> Unit:<duration>]".
void GetTimeBaseDescription(CRelayBuffer& buffer, const LXTimeBase& base);
