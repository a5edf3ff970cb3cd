/*
 * Wraps Linux sleeping, heap, string, time and math calls behind plain functions that settle null,
 * negative and out-of-range arguments before reaching the C library. The millisecond and
 * microsecond sleeps funnel into the nanosecond one, which slices long waits for a helper that
 * resumes after signals. The text comparisons share one routine, and the date conversions share a
 * pair of calendar helpers that are inverses of each other. The only state kept between calls is
 * each thread's cached stack bounds, so no locking or set-up call is needed here.
 */
#include "portable-core/runtime/USRRuntime.h"

#include "portable-core/system/ProcessorDetection.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

namespace {

// The platform sleep of the original takes unsigned 32-bit microseconds; slices keep that shape.
constexpr int64_t kSliceNanoseconds = 2000000000000LL;

// Returns 0 once the whole time has passed, or -1 when nanosleep fails for a reason other than a
// signal.
int SleepMicroseconds(int64_t microseconds)
{
    // nanosleep rejects a nanosecond field of 1000000000 or more, hence the split: 2500000 us
    // becomes 2 s and 500000000 ns.
    timespec request{static_cast<time_t>(microseconds / 1000000),
                     static_cast<long>(microseconds % 1000000) * 1000L};
    timespec remaining{};
    // A signal must not cut the sleep short.
    while (::nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR)
            return -1;
        // Continue with the unslept rest; repeating the first request would lengthen the sleep
        // with each signal.
        request = remaining;
    }
    return 0;
}

int CpuCountForSpinning()
{
    // Read as detected: a spin step must not trigger detection.
    const int32_t count = __UP_StaticVars.cpuCount;
    // A count of zero, as before detection, is taken as one processor, which makes USRSpinOrYield
    // skip its pause stage.
    return count > 0 ? count : 1;
}

// Stack bounds of the calling thread, looked up once: pthread_getattr_np parses
// /proc/self/maps on the main thread, far too slow for every counted construction.
struct StackBounds {
    // Lowest address of the stack; it stays 0 when the lookup fails, which USRIsAddressOnStack
    // takes as having no bounds.
    uintptr_t low;
    uintptr_t size;
    // Set after the first attempt whether or not it succeeded.
    bool known;
};
thread_local StackBounds tStackBounds{0, 0, false};

const StackBounds& CurrentStackBounds()
{
    StackBounds& bounds = tStackBounds;
    if (!bounds.known) {
        pthread_attr_t attr;
        if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
            void* address = nullptr;
            size_t size = 0;
            if (::pthread_attr_getstack(&attr, &address, &size) == 0) {
                bounds.low = reinterpret_cast<uintptr_t>(address);
                bounds.size = size;
            }
            ::pthread_attr_destroy(&attr);
        }
        // Set on failure too, so a thread whose lookup fails does not repeat the slow call each
        // time.
        bounds.known = true;
    }
    return bounds;
}

inline int Sign(int difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// Folds towards upper case and only for a to z, independent of the locale. An underscore (95)
// therefore sorts after every letter in the case-blind comparisons.
inline char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A negative count means no limit, so callers with a caller-supplied count must deal with negative
// values first. Two null pointers are equal, and a null sorts before even an empty text.
int CompareTexts(const char* a, const char* b, int count, bool fold)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    for (int i = 0; count < 0 || i < count; ++i) {
        char x = a[i], y = b[i];
        if (fold) {
            x = FoldAscii(x);
            y = FoldAscii(y);
        }
        // Bytes compare as signed, unlike in strcmp: 0xE9 counts as -23 and sorts before 'a' (97).
        // Changing this would reorder anything sorted with these functions.
        const int diff = static_cast<int>(static_cast<signed char>(x)) - static_cast<signed char>(y);
        if (diff != 0)
            return Sign(diff);
        // Both characters are equal here, so a terminator in one text is the end of both.
        if (x == '\0')
            return 0;
    }
    return 0;
}

constexpr char kIndentSpaces[] =
    "                                                                                                        ";
// USRIndent computes its pointers from the literal 104, so the text must stay at 104 spaces plus
// the terminator.
static_assert(sizeof(kIndentSpaces) == 105);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A '$' in the pattern stands for any one decimal digit; other characters match exactly. The
// terminator test comes first so that a short text is never read past its end. An empty pattern
// matches.
bool PatternMatchesAt(const char* text, const char* pattern, int patternLength)
{
    for (int i = 0; i < patternLength; ++i) {
        const char t = text[i];
        if (t == '\0')
            return false;
        if (pattern[i] == '$' ? !IsDigit(t) : pattern[i] != t)
            return false;
    }
    return true;
}

constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Offsets of more than a day either way are replaced by -28800, eight hours west; exactly 86400 or
// -86400 still passes.
int32_t NormalisedOffset(int32_t offset) { return (offset < -86400 || offset > 86400) ? -28800 : offset; }

// Days since 1970-01-01 of a Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    // March becomes month 0 and February month 11; adding -3 to the unsigned month wraps round to
    // the right value. (153 * m + 2) / 5 is the number of days before month m, for example 31 for
    // April (m = 1).
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 moves day 0 from 1 March of
    // year 0 to the Unix epoch. For 1970-01-01 the era is 4 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based year; a change to one needs the
// matching change in the other.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // The divisions take out the leap days gathered so far, so that dividing by 365 cannot run
    // into the next year early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous March-based year, so they get the one
    // year back.
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

// Zero and negative times are not shifted, and the result is never below 0: 3600 with offset
// -28800 would be -25200 and becomes 0. The calendar code behind it thus never sees a date before
// 1970.
int64_t ShiftedSeconds(int64_t seconds, int32_t offset, bool applyOffset)
{
    if (applyOffset && seconds > 0)
        seconds += NormalisedOffset(offset);
    return seconds < 0 ? 0 : seconds;
}

}  // namespace

void USRSleep(int32_t milliseconds)
{
    // Widened before multiplying, since 32 bits would overflow from 2148 ms on.
    if (milliseconds >= 0)
        USRSleepNs(static_cast<int64_t>(milliseconds) * 1000000);
}

void USRSleepUs(int64_t microseconds)
{
    // Times too long for 64-bit nanoseconds are capped at the maximum instead of wrapping to a
    // negative value, which would return at once.
    if (microseconds >= 0)
        USRSleepNs(microseconds > INT64_MAX / 1000 ? INT64_MAX : microseconds * 1000);
}

int USRSleepNs(int64_t nanoseconds)
{
    if (nanoseconds < 0)
        return 0;
    // Each slice is 2000 s, written once in nanoseconds and once in microseconds; the two
    // constants must change together.
    while (nanoseconds > kSliceNanoseconds) {
        SleepMicroseconds(2000000000LL);
        nanoseconds -= kSliceNanoseconds;
    }
    // Rounds up so that a wait is not shortened: 1500 ns sleeps 2 us. After the loop the value is
    // at most one slice, so adding 999 cannot overflow.
    return SleepMicroseconds((nanoseconds + 999) / 1000);
}

// Escalates with the attempt number, which the caller must increase. With 8 processors attempts 0
// to 9 pause, 10 to 19 yield and later ones sleep; with 16 the stages change at 18 and 36. One
// processor starts with yielding, because spinning there only keeps the lock holder from running.
void USRSpinOrYield(int32_t attempt)
{
    const int p = CpuCountForSpinning();
    if (p >= 2 && attempt < p + 2) {
        __builtin_ia32_pause();
        return;
    }
    const int limit = 2 * (p + 2) < 21 ? 20 : 2 * (p + 2);
    if (attempt < limit)
        ::sched_yield();
    else
        SleepMicroseconds(1);
}

int32_t USRIsAddressOnStack(const void* address)
{
    // Volatile and with its address taken, so it has a real place on the stack now in use.
    volatile char marker = 0;
    const uintptr_t m = reinterpret_cast<uintptr_t>(&marker);
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const StackBounds& bounds = CurrentStackBounds();
    // The cached bounds count only if they contain the marker; code running on another stack, such
    // as an alternate signal stack, falls through to the estimate.
    if (bounds.low != 0 && bounds.size != 0 && bounds.low <= m && m < bounds.low + bounds.size)
        return (bounds.low <= a && a < bounds.low + bounds.size) ? 1 : 0;
    // The stack grows downwards, so callers' frames lie above the marker. An address within 4096
    // bytes above is accepted; anything else is unknown rather than a firm no.
    return (m < a && a <= m + 4096) ? 1 : -1;
}

void* USRMalloc(unsigned size) { return std::malloc(size); }
void USRFree(void* block) { std::free(block); }
void USRSizedFree(void* block, unsigned) { std::free(block); }
// The usable size can be larger than the size that was asked for.
uint64_t USRMallocBlockSize(const void* block) { return ::malloc_usable_size(const_cast<void*>(block)); }
void* USRRealloc(void* block, unsigned size) { return std::realloc(block, size); }
void* USRSizedRealloc(void* block, unsigned size, unsigned) { return std::realloc(block, size); }

void* USRAlignedMalloc(unsigned size, unsigned alignment)
{
    void* block = nullptr;
    // posix_memalign refuses alignments below the pointer size, so a request for 4 is raised to 8
    // on a 64-bit build.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    return ::posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void USRAlignedFree(void* block, unsigned) { std::free(block); }
void USRSizedAlignedFree(void* block, unsigned, unsigned) { std::free(block); }
uint64_t USRAlignedMallocBlockSize(const void* block) { return USRMallocBlockSize(block); }

// std::realloc does not promise to keep a larger alignment, so this allocates, copies and frees. A
// null block makes it a plain allocation.
void* USRAlignedRealloc(void* block, unsigned size, unsigned alignment)
{
    void* fresh = USRAlignedMalloc(size, alignment);
    if (fresh != nullptr && block != nullptr) {
        const uint64_t old = USRMallocBlockSize(block);
        std::memcpy(fresh, block, old < size ? old : size);
        std::free(block);
    }
    return fresh;
}

void* USRSizedAlignedRealloc(void* block, unsigned size, unsigned alignment, unsigned oldSize)
{
    void* fresh = USRAlignedMalloc(size, alignment);
    if (fresh != nullptr && block != nullptr) {
        // The size comes from the caller here and must not exceed the old block, or the copy reads
        // beyond it.
        std::memcpy(fresh, block, oldSize < size ? oldSize : size);
        std::free(block);
    }
    return fresh;
}

[[noreturn]] void USRThrowAllocFailure() { throw std::bad_alloc(); }

int USRStrcmp(const char* a, const char* b) { return CompareTexts(a, b, -1, false); }
// The count is tested first because CompareTexts would read a negative one as unlimited.
int USRStrncmp(const char* a, const char* b, int count) { return count <= 0 ? 0 : CompareTexts(a, b, count, false); }
int USRStrcasecmp(const char* a, const char* b) { return CompareTexts(a, b, -1, true); }
int USRStrncasecmp(const char* a, const char* b, int count) { return count <= 0 ? 0 : CompareTexts(a, b, count, true); }
int USRStrlen(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

// Null comes back only when the allocation fails, since a null text is copied as an empty one.
char* USRStrdup(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) {
        if (length != 0)
            std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

const char* USRStrstr(const char* text, const char* pattern)
{
    return (text == nullptr || pattern == nullptr) ? nullptr : std::strstr(text, pattern);
}

// A null buffer writes nothing: these helpers never crash on null pointers.
void* USRMemset(void* buffer, int fill, unsigned length)
{
    return buffer == nullptr ? nullptr : std::memset(buffer, fill, length);
}

void* USRMemmove(void* destination, const void* source, unsigned length)
{
    if (destination == nullptr || source == nullptr)
        return destination;
    return std::memmove(destination, source, length);
}

int USRMemcmp(const void* a, const void* b, int length)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    // Bytes compare as unsigned here, so 0xE9 sorts after 'a', the opposite of the text
    // comparisons. The null tests above come before the length, so a null and a non-null pointer
    // differ even at length 0.
    return length <= 0 ? 0 : Sign(std::memcmp(a, b, static_cast<size_t>(length)));
}

void USRMemswap(void* destination, const void* source, unsigned count, unsigned elementSize)
{
    if (destination == nullptr || source == nullptr)
        return;
    if (elementSize <= 1) {
        std::memmove(destination, source, count);
        return;
    }
    // Elements larger than the temporary are refused and nothing is written.
    if (elementSize > 256 || count < elementSize)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    uint8_t element[256];
    // Reversing through a temporary serves the in-place case and the disjoint one alike.
    for (unsigned offset = 0; offset + elementSize <= count; offset += elementSize) {
        // With elements of 4 bytes, 01 02 03 04 becomes 04 03 02 01. The loop takes whole elements
        // only: with a count of 10 it writes 8 bytes and leaves the last 2 as they were.
        for (unsigned i = 0; i < elementSize; ++i)
            element[i] = in[offset + elementSize - 1 - i];
        std::memcpy(out + offset, element, elementSize);
    }
}

// Returns a pointer into the shared constant, so the caller must not free it. Level 3 starts at
// 104 - 12 and yields 12 spaces; level 26 already uses all 104, and a negative level points at the
// terminator.
const char* USRIndent(int level)
{
    if (level < 0)
        return kIndentSpaces + 104;
    if (level >= 27)
        return kIndentSpaces;
    return kIndentSpaces + 104 - 4 * level;
}

// Advances within the caller's text and copies nothing: "3Foo" of length 4 becomes "Foo" of length
// 3, and "class Foo" of length 9 the same. At most one keyword is removed.
const char* USRFixTypeIDNameWithLength(const char* name, int* length)
{
    if (name == nullptr || length == nullptr || *length < 2)
        return name;
    int remaining = *length;
    while (IsDigit(*name)) {
        ++name;
        --remaining;
        // Digit skipping stops at the last character, so a name made of digits alone keeps one of
        // them.
        if (remaining <= 1) {
            *length = 1;
            return name;
        }
    }
    static const struct {
        const char* text;
        int length;
    } kKeywords[] = {{"class ", 6}, {"struct ", 7}, {"union ", 6}, {"enum ", 5}};
    for (const auto& keyword : kKeywords) {
        if (remaining >= keyword.length && std::strncmp(name, keyword.text, static_cast<size_t>(keyword.length)) == 0) {
            name += keyword.length;
            remaining -= keyword.length;
            break;
        }
    }
    *length = remaining;
    return name;
}

const char* USRFixTypeIDName(const char* name)
{
    int length = USRStrlen(name);
    return USRFixTypeIDNameWithLength(name, &length);
}

// Text and length change only on a match. With the pattern "$$", "12ab" of length 4 becomes "ab"
// of length 2; an empty or null pattern succeeds and changes nothing.
bool USRRemovePrefix(const char** text, int* length, const char* pattern)
{
    const int patternLength = USRStrlen(pattern);
    if (text == nullptr || *text == nullptr || length == nullptr || patternLength > *length ||
        !PatternMatchesAt(*text, pattern, patternLength))
        return false;
    *text += patternLength;
    *length -= patternLength;
    return true;
}

// Only the length shrinks; the characters stay in place, so the caller must go by the length and
// not by the terminator. The length test must precede the match, which would otherwise start
// before the text.
bool USRRemoveSuffix(const char** text, int* length, const char* pattern)
{
    const int patternLength = USRStrlen(pattern);
    if (text == nullptr || *text == nullptr || length == nullptr || patternLength > *length ||
        !PatternMatchesAt(*text + (*length - patternLength), pattern, patternLength))
        return false;
    *length -= patternLength;
    return true;
}

// Takes what lies between the first '<' and the last '>' outside square brackets, as a pointer
// into the signature. "Sig<class Foo>::Get" has them at 3 and 13, giving "class Foo" and then
// "Foo" of length 3. Unbalanced brackets, or no angle brackets, select the whole text.
const char* USRExtractSignatureIDJuice(const char* signature, int* length)
{
    if (signature == nullptr) {
        if (length != nullptr)
            *length = 0;
        return signature;
    }
    int angle = 0, square = 0, commas = 0;
    int first = -1, last = -1;
    bool error = false;
    int i = 0;
    for (; signature[i] != '\0'; ++i) {
        const char c = signature[i];
        if (c == ',')
            ++commas;
        // After an error the scan still runs on, because the comma count and the full length are
        // needed below.
        if (error)
            continue;
        if (c == '<') {
            if (square == 0 && first < 0)
                first = i;
            ++angle;
        } else if (c == '>') {
            if (angle <= 0) {
                error = true;
                continue;
            }
            --angle;
            if (square == 0)
                last = i;
        } else if (c == '[' && angle == 0) {
            // Square brackets count only outside angle brackets, so an array type among the
            // arguments does not disturb the balance.
            ++square;
        } else if (c == ']' && angle == 0) {
            if (square <= 0)
                error = true;
            else
                --square;
        }
    }
    const char* result = signature;
    int resultLength = i;
    if (first >= 0 && last > first && angle == 0 && square == 0 && !error) {
        result = signature + first + 1;
        resultLength = last - first - 1;
    }
    // Any comma suggests a list, where stripping only the first entry would be uneven, so such a
    // text is left as it is.
    if (commas == 0)
        result = USRFixTypeIDNameWithLength(result, &resultLength);
    if (length != nullptr)
        *length = resultLength;
    return result;
}

int USRIsFinite(double value) { return std::isfinite(value) ? 1 : 0; }

double USRRound(double value)
{
    // The largest double below one half, so 0.49999999999999994 itself rounds to 0.
    const double half = 0.49999999999999994;
    // Exact halves still go away from zero because the sum itself rounds up: 2.5 plus this
    // constant is stored as 3.0. Testing the sign bit keeps negative zero negative.
    return std::trunc(std::signbit(value) ? value - half : value + half);
}

double USRLog2(double value) { return std::log2(value); }
double USRExp2(double value) { return std::exp2(value); }

// "+0530" gives 19800. A valid "0000" gives 0 as well, so callers cannot tell UTC from a rejected
// text.
int32_t USRTimeZoneStringToSecondsOffset(const char* zone)
{
    if (zone == nullptr)
        return 0;
    int sign = 1;
    if (*zone == '+' || *zone == '-') {
        sign = *zone == '-' ? -1 : 1;
        ++zone;
    }
    // The terminator is not a digit, so a short text ends the loop before anything beyond it is
    // read.
    for (int i = 0; i < 4; ++i)
        if (!IsDigit(zone[i]))
            return 0;
    if (zone[4] != '\0')
        return 0;
    const int hours = (zone[0] - '0') * 10 + (zone[1] - '0');
    const int minutes = (zone[2] - '0') * 10 + (zone[3] - '0');
    if (hours * 100 + minutes > 2358)
        return 0;
    return sign * (hours * 60 + minutes) * 60;
}

// Checks both texts by position before converting. "Jan  2 1970" and "00:00:10" with offset 3600
// give 86400 - 3600 + 10 = 82810. An unusable time returns the start of the day without the
// offset.
int64_t USRMacroDateAndTimeToUnixSeconds(const char* date, const char* time, int32_t offset)
{
    offset = NormalisedOffset(offset);
    int64_t dayStart = 0;
    if (date != nullptr && std::strlen(date) == 11 && date[3] == ' ' && date[6] == ' ') {
        int month = -1;
        for (int m = 0; m < 12; ++m)
            if (std::strncmp(date, kMonths + 3 * m, 3) == 0)
                month = m + 1;
        // The compiler pads a one-digit day with a space, so position 4 may be blank.
        const bool dayOk = (date[4] == ' ' || IsDigit(date[4])) && IsDigit(date[5]);
        const bool yearOk = IsDigit(date[7]) && IsDigit(date[8]) && IsDigit(date[9]) && IsDigit(date[10]);
        if (month > 0 && dayOk && yearOk) {
            const int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
            const int year = std::atoi(date + 7);
            if (day >= 1 && day <= 31 && year >= 1970 && year <= 2199)
                dayStart = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
        }
    }
    if (time == nullptr || std::strlen(time) != 8 || time[2] != ':' || time[5] != ':')
        return dayStart;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!IsDigit(time[i]))
            return dayStart;
    const int hours = (time[0] - '0') * 10 + (time[1] - '0');
    const int minutes = (time[3] - '0') * 10 + (time[4] - '0');
    const int seconds = (time[6] - '0') * 10 + (time[7] - '0');
    // A day start of 0 means no usable date, or 1 January 1970; the result is then the time of day
    // alone, with no offset that could make it negative.
    return (dayStart != 0 ? dayStart - offset : 0) + hours * 3600 + minutes * 60 + seconds;
}

void USRUnixSecondsToMacroDateAndTime(char* date, char* time, int64_t seconds, int32_t offset)
{
    // The offset applies only when both buffers are given; asking for the date or the time alone
    // gives it unshifted.
    const int64_t total = ShiftedSeconds(seconds, offset, date != nullptr && time != nullptr);
    const int64_t days = total / 86400;
    const int64_t timeOfDay = total % 86400;
    if (date != nullptr) {
        int64_t year;
        unsigned month, day;
        CivilFromDays(days, year, month, day);
        const unsigned y = static_cast<unsigned>(year % 10000);
        std::memcpy(date, kMonths + 3 * (month - 1), 3);
        date[3] = ' ';
        date[4] = day < 10 ? ' ' : static_cast<char>('0' + day / 10);
        date[5] = static_cast<char>('0' + day % 10);
        date[6] = ' ';
        date[7] = static_cast<char>('0' + y / 1000);
        date[8] = static_cast<char>('0' + y / 100 % 10);
        date[9] = static_cast<char>('0' + y / 10 % 10);
        date[10] = static_cast<char>('0' + y % 10);
        date[11] = '\0';
    }
    if (time != nullptr) {
        const int fields[3] = {static_cast<int>(timeOfDay / 3600), static_cast<int>(timeOfDay / 60 % 60),
                               static_cast<int>(timeOfDay % 60)};
        // Each round writes two digits and a separator, the last one being the terminator at index
        // 8.
        for (int i = 0; i < 3; ++i) {
            time[3 * i] = static_cast<char>('0' + fields[i] / 10);
            time[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
            time[3 * i + 2] = i < 2 ? ':' : '\0';
        }
    }
}

int32_t USRUnixSecondsToYear(int64_t seconds, int32_t offset)
{
    int64_t year;
    unsigned month, day;
    CivilFromDays(ShiftedSeconds(seconds, offset, true) / 86400, year, month, day);
    return static_cast<int32_t>(year);
}

// The macros expand here, so the result is when this source was compiled, not the caller's.
int64_t USRGetCompilationUnixSeconds(int32_t offset) { return USRMacroDateAndTimeToUnixSeconds(__DATE__, __TIME__, offset); }

void* GetThreadRef() { return nullptr; }
void USRFreeRecycledTimers(void*) {}
void UStaticRuntime_StaticInits() {}
