/*
 * Converts between minizip's calendar fields and file system times, using the process's local time
 * zone in both directions; the two setters share toTimespec and differ in how they address the
 * item.
 */
#include "portable-core/zip/ZipFileDates.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

timespec toTimespec(const tm_unz& date)
{
    std::tm local{};
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_mday = static_cast<int>(date.tm_mday);
    // Both structures count months from 0, so unlike the year this needs no shift.
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_year = static_cast<int>(date.tm_year) - 1900;  // minizip gives full years
    // -1 lets mktime work out whether daylight saving time applied on that date; 0 could move
    // summer dates by an hour.
    local.tm_isdst = -1;
    return timespec{std::mktime(&local), 0};
}

} // namespace

void get_file_date(const std::string& path, tm_zip* date)
{
    std::string item = path;
    // The size test keeps the root "/" from becoming an empty path.
    if (item.size() > 1 && item.back() == '/')
        item.pop_back();
    struct stat status;
    const time_t when = ::stat(item.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    date->tm_sec = static_cast<uInt>(local.tm_sec);
    date->tm_min = static_cast<uInt>(local.tm_min);
    date->tm_hour = static_cast<uInt>(local.tm_hour);
    date->tm_mday = static_cast<uInt>(local.tm_mday);
    date->tm_mon = static_cast<uInt>(local.tm_mon);
    date->tm_year = static_cast<uInt>(local.tm_year + 1900);
}

bool change_file_date(int dirFd, const char* name, const tm_unz& date)
{
    const timespec when = toTimespec(date);
    // The first element is the access time, the second the modification time.
    const timespec times[2] = {when, when};
    return ::utimensat(dirFd, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool change_file_date(int fd, const tm_unz& date)
{
    const timespec when = toTimespec(date);
    const timespec times[2] = {when, when};
    return ::futimens(fd, times) == 0;
}
