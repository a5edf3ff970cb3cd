/*
 * Reports the executable's path from an override when one is set, and otherwise from the
 * /proc/self/exe link. Setter and reader share the override string under one mutex.
 */
#include "core-foundation/MachODyld.h"
#include "core-foundation/Simulation.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::mutex& overrideMutex()
{
    static std::mutex m;
    return m;
}
std::string& overridePath()
{
    static std::string path;
    return path;
}

std::string processPath()
{
    {
        std::lock_guard<std::mutex> lock(overrideMutex());
        // Returns a copy made under the lock, so a later setExecutablePath cannot change it.
        if (!overridePath().empty()) return overridePath();
    }
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink cuts a long path silently and adds no terminator. A completely filled buffer
        // may therefore be a cut path, and the read is repeated with double the size.
        if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

namespace CFSimulation {

void setExecutablePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(overrideMutex());
    overridePath() = path;
}

}  // namespace CFSimulation

extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize)
{
    if (bufsize == nullptr) return -1;
    const std::string path = processPath();
    const uint32_t needed = uint32_t(path.size() + 1);
    if (buf == nullptr || *bufsize < needed) {
        *bufsize = needed;
        return -1;
    }
    std::memcpy(buf, path.c_str(), needed);
    return 0;
}
