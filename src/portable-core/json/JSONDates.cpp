// Date strings ("ticks"): "/Date(<milliseconds><sign><zone>)/", the zone as hours and minutes in
// decimal digits (100 is +01:00, -530 is -05:30).

#include "portable-core/json/CNJSON.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CNJSON* CNJSON::CreateTicksObject(Int64 milliseconds, int zone)
{
    const long long magnitude = zone < 0 ? -static_cast<long long>(zone) : zone;
    char text[64];
    std::snprintf(text, sizeof text, "/Date(%lld%s%04lld)/", static_cast<long long>(milliseconds),
                  zone < 0 ? "-" : "+", magnitude);
    return CreateStringObject(text);
}

Int64 CNJSON::GetTicks(int* zone) const
{
    const char* text = GetString().c_str();
    const char* open = std::strchr(text, '(');
    if (!open || open[1] == '\0')
        return 0;
    // The first character after '(' may be the sign of the milliseconds.
    const char* mark = std::strpbrk(open + 2, ")+-");
    if (!mark)
        return 0;
    const Int64 milliseconds = std::atoll(open + 1);
    if (zone)
        *zone = std::atoi(mark);
    return milliseconds;
}
