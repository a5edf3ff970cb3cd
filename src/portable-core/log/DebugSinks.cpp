// The sinks of the log: callback, system log (local syslog or a UDP syslog target),
// log file and standard output.
#include "portable-core/log/DebugSinks.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"
#include "portable-core/text/NplSocket.h"
#include "portable-core/threads/ThreadIds.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

constinit DbgSyslogUDP sSyslogUDP;

namespace {

constexpr char kProductFolder[] = "Tessaro";

// A descriptor slot holds a descriptor, kDbgClosed, or while one thread opens it the
// ticket of that claim (kDbgOpening or below, a new one for every claim). Only the claim
// whose ticket is still there may store what it opened: a command that closes the slot
// meanwhile (a new file or target was named) makes the late opener throw its descriptor
// away instead of putting the old file back.
int newTicket()
{
    static std::atomic<uint32_t> counter{0};
    return kDbgOpening - static_cast<int>(counter.fetch_add(1, std::memory_order_relaxed) & 0x3fffffffu);
}

// Claims a closed slot for opening and returns the ticket; 0 when the slot is open. A
// thread that finds another one opening waits for it (opening happens once per file or
// target), so no line is lost.
int claimForOpening(std::atomic<int>& descriptor)
{
    const int ticket = newTicket();
    for (;;) {
        int expected = kDbgClosed;
        if (descriptor.compare_exchange_strong(expected, ticket, std::memory_order_acquire))
            return ticket;
        if (expected >= 0)
            return 0;  // open already
        if (expected != kDbgClosed)
            sched_yield();  // another thread is opening it
    }
}

// Stores what the claim opened (a descriptor or kDbgClosed). False, with the descriptor
// closed, when the slot was closed or claimed again since.
bool publish(std::atomic<int>& descriptor, int ticket, int fd)
{
    int expected = ticket;
    if (descriptor.compare_exchange_strong(expected, fd, std::memory_order_acq_rel))
        return true;
    if (fd >= 0)
        ::close(fd);
    return false;
}

// The slot's descriptor once no thread is opening it (kDbgClosed or a descriptor).
int settledDescriptor(const std::atomic<int>& descriptor)
{
    int fd = descriptor.load(std::memory_order_acquire);
    while (fd < kDbgClosed) {
        sched_yield();
        fd = descriptor.load(std::memory_order_acquire);
    }
    return fd;
}

// A line may have taken a descriptor just before a command closed it. So that its write
// can never reach a file opened later under the same number, a retired descriptor is
// first pointed at /dev/null (the old file is released at once) and the number itself is
// closed only several retirements later.
void retireDescriptor(int fd)
{
    static std::atomic<int> sNull{kDbgClosed};
    static std::atomic<int> sRetired[8] = {kDbgClosed, kDbgClosed, kDbgClosed, kDbgClosed,
                                           kDbgClosed, kDbgClosed, kDbgClosed, kDbgClosed};
    static std::atomic<uint32_t> sNext{0};
    if (fd < 0)
        return;
    int null = sNull.load(std::memory_order_acquire);
    if (null < 0) {
        const int opened = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int expected = kDbgClosed;
        if (opened >= 0 && !sNull.compare_exchange_strong(expected, opened))
            ::close(opened);
        null = sNull.load(std::memory_order_acquire);
    }
    if (null < 0 || ::dup3(null, fd, O_CLOEXEC) < 0) {
        ::close(fd);
        return;
    }
    const uint32_t slot = sNext.fetch_add(1, std::memory_order_relaxed) % 8;
    const int evicted = sRetired[slot].exchange(fd, std::memory_order_acq_rel);
    if (evicted >= 0)
        ::close(evicted);
}

// --- UDP syslog ---------------------------------------------------------------------

// The address this machine uses towards the target: a datagram connect sends nothing.
void discoverLocalAddress(const sockaddr_in& target)
{
    sSyslogUDP.localAddress[0] = '\0';
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (probe < 0)
        return;
    sockaddr_in towards = target;
    towards.sin_port = htons(53);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&towards), sizeof towards) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        inet_ntop(AF_INET, &local.sin_addr, sSyslogUDP.localAddress, sizeof sSyslogUDP.localAddress);
    ::close(probe);
}

void openSyslogUDPClaimed(int ticket)
{
    sSyslogUDP.inUse.store(1, std::memory_order_relaxed);
    sockaddr_in target;
    if (!NplSocket_MakeIPv4Address(sSyslogUDP.host, sSyslogUDP.port, &target)) {
        sSyslogUDP.localAddress[0] = '\0';
        publish(sSyslogUDP.socket, ticket, kDbgClosed);
        return;
    }
    discoverLocalAddress(target);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        publish(sSyslogUDP.socket, ticket, kDbgClosed);
        return;
    }
    sSyslogUDP.target = target;
    const uint32_t host = ntohl(target.sin_addr.s_addr);
    if (host >= 0xE0000000u && host <= 0xEFFFFFFFu) {
        in_addr any{};
        any.s_addr = htonl(INADDR_ANY);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &any, sizeof any);
        const unsigned char loop = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    }
    publish(sSyslogUDP.socket, ticket, fd);
}

// The header of the configured form, at most 127 characters.
size_t formatSyslogHeader(int level, char* header, size_t size)
{
    const int priority = dbgSystemLogPriority(level);
    // Empty fields are written as "-" so that receivers can still split the header.
    const char* host = sSyslogUDP.localAddress[0] ? sSyslogUDP.localAddress : "-";
    const char* app = sSyslogUDP.applicationName[0] ? sSyslogUDP.applicationName : "-";
    int written = 0;
    switch (sSyslogUDP.headerForm) {
    case 1:
        written = std::snprintf(header, size, "<%d> ", priority);
        break;
    case 2: {
        char stamp[32] = "";
        const time_t now = time(nullptr);
        tm local;
        if (localtime_r(&now, &local))
            std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
        written = std::snprintf(header, size, "<%d>%s %s %s[%d]: ", priority, stamp, host,
                                sSyslogUDP.applicationName, NplThreading_GetProcessId());
        break;
    }
    case 3:
        written = std::snprintf(header, size, "<%d>%d %s %s %s %d %s %s ", priority, 1, "-", host,
                                app, NplThreading_GetProcessId(), "Tessaro", "-");
        break;
    default:
        written = 0;
        header[0] = '\0';
        break;
    }
    if (written < 0)
        return 0;
    return std::min(static_cast<size_t>(written), size - 1);
}

void sendToSyslogUDP(int level, const char* line, size_t length)
{
    if (sSyslogUDP.socket.load(std::memory_order_acquire) == kDbgClosed)
        if (const int ticket = claimForOpening(sSyslogUDP.socket))
            openSyslogUDPClaimed(ticket);
    const int fd = settledDescriptor(sSyslogUDP.socket);
    if (fd < 0)
        return;

    char header[128];
    const size_t headerLength = formatSyslogHeader(level, header, sizeof header);
    if (length > 0 && line[length - 1] == '\n')
        --length;
    if (headerLength + length > static_cast<size_t>(kDbgLineSize - 1))
        length = kDbgLineSize - 1 - headerLength;
    iovec parts[2] = {{header, headerLength}, {const_cast<char*>(line), length}};
    msghdr message{};
    message.msg_name = &sSyslogUDP.target;
    message.msg_namelen = sizeof sSyslogUDP.target;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    if (::sendmsg(fd, &message, MSG_NOSIGNAL) < 0) {
        int expected = fd;
        if (sSyslogUDP.socket.compare_exchange_strong(expected, kDbgClosed))
            retireDescriptor(fd);
    }
}

// --- Log file -------------------------------------------------------------------------

// The current user's home folder from the user database. A process running as root
// uses root's own home: it never writes into another user's folder.
bool userHomeFolder(char* home, size_t size)
{
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return false;
    const int written = std::snprintf(home, size, "%s", found->pw_dir);
    return written > 0 && static_cast<size_t>(written) < size;
}

// Creates the logs folder and its parents under the home folder (owner-only).
void makeFolders(const char* folder)
{
    char path[kDbgLineSize];
    std::snprintf(path, sizeof path, "%s", folder);
    for (char* p = path + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(path, 0700);
            *p = '/';
        }
    }
    ::mkdir(path, 0700);
}

// Resolves and opens the file; called by the one thread that claimed the descriptor.
// The path is resolved again for every opening, so a late opener never mixes its path
// with a newer one. False when a new file was named meanwhile.
bool openLogFileClaimed(const char* path, int ticket)
{
    char resolved[kDbgLineSize];
    char home[kDbgLineSize] = "";
    if (path[0] != '/') {
        char folder[kDbgLineSize];
        const DbgHomeFolderFunction homeFolder = dbgHomeFolderFunction;
        if (!homeFolder || !homeFolder(home, sizeof home) ||
            !dbgLogsFolder(home, folder, sizeof folder))
            return publish(sDbgSettings.logFileDescriptor, ticket, kDbgClosed);
        makeFolders(folder);
    }
    if (!dbgResolveLogFilePath(path, home, resolved, sizeof resolved))
        return publish(sDbgSettings.logFileDescriptor, ticket, kDbgClosed);
    const int fd = ::open(resolved, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!publish(sDbgSettings.logFileDescriptor, ticket, fd >= 0 ? fd : kDbgClosed))
        return false;
    if (fd >= 0)
        std::memcpy(sDbgSettings.resolvedLogFilePath, resolved, std::strlen(resolved) + 1);
    return true;
}

void writeToLogFile(const char* line, size_t length)
{
    std::atomic<int>& descriptor = sDbgSettings.logFileDescriptor;
    // A second round only when a new file was named while this line opened the old one.
    for (int round = 0; round < 2; ++round) {
        const char* path = sDbgSettings.logFilePath.load(std::memory_order_acquire);
        if (!path)
            return;
        bool superseded = false;
        if (descriptor.load(std::memory_order_acquire) == kDbgClosed)
            if (const int ticket = claimForOpening(descriptor))
                superseded = !openLogFileClaimed(path, ticket);
        const int fd = settledDescriptor(descriptor);
        if (fd >= 0) {
            // One write per line so that lines of different threads never mix; flushed to
            // the device before returning, as the log favours durability over speed.
            if (::write(fd, line, length) >= 0)
                ::fdatasync(fd);
            return;
        }
        if (!superseded)
            return;
    }
}

} // namespace

DbgHomeFolderFunction dbgHomeFolderFunction = &userHomeFolder;

int dbgSystemLogPriority(int level)
{
    switch (static_cast<unsigned>(level)) {
    case 0: return LOG_USER | LOG_ERR;
    case 1: return LOG_USER | LOG_WARNING;
    case 2: return LOG_USER | LOG_INFO;
    default: return LOG_USER | LOG_DEBUG;
    }
}

void dbgWriteLineToSinks(int level, const char* line, size_t length)
{
    const uint32_t sinks = sDbgSettings.sinks.load(std::memory_order_relaxed);
    if (sinks & kDbgSinkCallback) {
        if (const DbgCallbackTarget* target = sDbgSettings.callbackTarget.load(std::memory_order_acquire))
            target->callback(target->context, level, line, static_cast<int>(length));
    }
    if (sinks & kDbgSinkSystemLog) {
        if (sSyslogUDP.host[0] && sSyslogUDP.port != 0)
            sendToSyslogUDP(level, line, length);
        else
            syslog(dbgSystemLogPriority(level), "%s", line);
    }
    if (sinks & kDbgSinkLogFile)
        writeToLogFile(line, length);
    if (sinks & kDbgSinkStandardOutput) {
        std::fwrite(line, 1, length, stdout);
        std::fflush(stdout);
    }
}

bool dbgLogsFolder(const char* home, char* folder, size_t size)
{
    if (!home || !home[0])
        return false;
    const size_t homeLength = std::strlen(home);
    const char* slash = home[homeLength - 1] == '/' ? "" : "/";
    const int written =
        std::snprintf(folder, size, "%s%s.local/state/%s/logs", home, slash, kProductFolder);
    return written > 0 && static_cast<size_t>(written) < size;
}

bool dbgResolveLogFilePath(const char* path, const char* home, char* resolved, size_t size)
{
    if (!path || !path[0])
        return false;
    int written;
    if (path[0] == '/') {
        written = std::snprintf(resolved, size, "%s", path);
    } else {
        char folder[kDbgLineSize];
        if (!dbgLogsFolder(home, folder, sizeof folder))
            return false;
        written = std::snprintf(resolved, size, "%s/%s", folder, path);
    }
    return written > 0 && static_cast<size_t>(written) < size;
}

void dbgOpenSyslogUDP()
{
    dbgCloseSyslogUDP();
    if (const int ticket = claimForOpening(sSyslogUDP.socket))
        openSyslogUDPClaimed(ticket);
}

void dbgCloseSyslogUDP()
{
    retireDescriptor(sSyslogUDP.socket.exchange(kDbgClosed, std::memory_order_acq_rel));
}

void dbgCloseLogFile()
{
    retireDescriptor(sDbgSettings.logFileDescriptor.exchange(kDbgClosed, std::memory_order_acq_rel));
    sDbgSettings.resolvedLogFilePath[0] = '\0';
}

// Texts a command replaced (log-file paths, level filters): a line that loaded the old text
// just before may still be reading it, so it is freed only several replacements later. Each
// kind has its own ring, so replacing one kind often never frees a text of another too soon.
void dbgRetireText(DbgRetiredText kind, char* text)
{
    static std::atomic<char*> sRetired[kDbgRetiredTextKinds][8] = {};
    static std::atomic<uint32_t> sNext[kDbgRetiredTextKinds] = {};
    if (!text || kind < 0 || kind >= kDbgRetiredTextKinds)
        return;
    const uint32_t slot = sNext[kind].fetch_add(1, std::memory_order_relaxed) % 8;
    std::free(sRetired[kind][slot].exchange(text, std::memory_order_acq_rel));
}

void dbgReplaceLogFilePath(char* path)
{
    dbgRetireText(kDbgRetiredLogFilePath, sDbgSettings.logFilePath.exchange(path, std::memory_order_acq_rel));
}

void dbgForgetLogFilePath()
{
    char* path = sDbgSettings.logFilePath.exchange(nullptr, std::memory_order_acq_rel);
    dbgCloseLogFile();
    dbgRetireText(kDbgRetiredLogFilePath, path);
}

void dbgopen(const char* identity)
{
    std::snprintf(sDbgSettings.systemLogIdentity, sizeof sDbgSettings.systemLogIdentity, "%s",
                  identity ? identity : "");
    openlog(sDbgSettings.systemLogIdentity, LOG_CONS | LOG_NDELAY, 0);
}
