/*
 * Builds a chain of 16-byte identifiers, each hashed from the one before: the host's identifier
 * and a salt give the vendor's, that and the boot time give the boot's, and that with the start
 * time and pid gives the process's. A link is cached on its first success, and one that can't be
 * computed makes the uncached links after it fail as well. The other functions are thin layers
 * over folders, names and the dynamic loader, which cut copied text to the caller's buffer.
 */
#include "portable-core/system/NRVSystemFunctions.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/runtime/CSizeableHash.h"
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/text/NplString.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <endian.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void* gStatusBarOrientationProvider = nullptr;

struct NRVAutoreleaseHandle {
    void* pool;  // pools have nothing to drain on this platform
};

namespace {

// Not secret: it only separates this vendor's derived identifiers from other vendors'.
constexpr char kVendorSalt[] = "PlumtreeHollo809173640253197820461357902468";
// The vendor hash below takes exactly 43 bytes, without the terminating zero; this stops the build
// when the text and that count drift apart.
static_assert(sizeof kVendorSalt - 1 == 43);

// bytes may be read only after ready is seen as 1. The release store in store pairs with the
// acquire load in copyTo, so a reader that sees 1 also sees all 16 bytes; setting ready first
// would expose a half-written value.
struct IdentifierCache {
    std::atomic<uint32_t> ready{0};
    uint8_t bytes[16] = {};

    bool copyTo(uint8_t* out) const
    {
        if (ready.load(std::memory_order_acquire) == 0)
            return false;
        std::memcpy(out, bytes, 16);
        return true;
    }
    void store(const uint8_t* value)
    {
        std::memcpy(bytes, value, 16);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        ready.store(1, std::memory_order_release);
    }
};

IdentifierCache sMachine, sVendor, sBoot, sProcess;

void hashInto(uint8_t out[16], const uint8_t prefix[16], const void* data, int length)
{
    CSizeableHash hash;
    hash.AddBytes(prefix, 16);
    hash.AddBytes(data, length);
    hash.GetUUIDBig(out);
}

int fail(uint8_t* uuid)
{
    std::memset(uuid, 0, 16);
    return -1;
}

void putLE64(uint8_t* at, int64_t value)
{
    // A fixed byte order keeps the hash input independent of the host's: 258 is stored as 02 01
    // followed by six zero bytes.
    const uint64_t le = htole64(static_cast<uint64_t>(value));
    std::memcpy(at, &le, 8);
}

void putLE32(uint8_t* at, int32_t value)
{
    const uint32_t le = htole32(static_cast<uint32_t>(value));
    std::memcpy(at, &le, 4);
}

// The kernel's 16-byte time record: seconds (64 bits), microseconds (32 bits), 4 zero bytes.
void timeRecord(uint8_t record[16], const NplPlatformInfo::Time& time)
{
    std::memset(record, 0, 16);
    putLE64(record, time.seconds);
    putLE32(record + 8, time.microseconds);
}

// The cached identifier, or one computed, cached and copied out; a failed computation caches
// nothing and leaves the output zeroed.
template <typename Compute>
int cachedIdentifier(IdentifierCache& cache, uint8_t* uuid, Compute compute)
{
    if (cache.copyTo(uuid))
        return 0;
    // The computation fills a local buffer, as it may write some bytes before it fails
    // (GetHostUUID does). The caller sees a whole identifier or zeros.
    uint8_t value[16];
    if (!compute(value))
        return fail(uuid);
    cache.store(value);
    std::memcpy(uuid, value, 16);
    return 0;
}

// destination needs room + 1 bytes, because the terminator is written after the copied text. The
// cut counts bytes, not characters.
size_t copyText(char* destination, size_t room, const std::string& text)
{
    const size_t n = std::min(room, text.size());
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
    return n;
}

} // namespace

void NRVCopyUUID(uint8_t* destination, const uint8_t* source)
{
    std::memcpy(destination, source, 16);
}

void NRVClearUUID(uint8_t* uuid)
{
    std::memset(uuid, 0, 16);
}

void NRVHashUUID(uint8_t* uuid, const void* data, int length)
{
    // uuid is both input and output, so its old bytes are set aside before the hash writes over
    // them.
    uint8_t prefix[16];
    std::memcpy(prefix, uuid, 16);
    hashInto(uuid, prefix, data, length);
}

int NRVGetMachineUUID(uint8_t* uuid)
{
    return cachedIdentifier(sMachine, uuid, [](uint8_t* value) { return NplPlatformInfo::GetHostUUID(value); });
}

int NRVGetAppVendorUUID(uint8_t* uuid)
{
    return cachedIdentifier(sVendor, uuid, [](uint8_t* value) {
        uint8_t machine[16];
        // Goes through the cached getter, so asking for a later identifier also fills the caches
        // of the earlier ones.
        if (NRVGetMachineUUID(machine) != 0)
            return false;
        hashInto(value, machine, kVendorSalt, 43);
        return true;
    });
}

int NRVGetBootUUID(uint8_t* uuid)
{
    return cachedIdentifier(sBoot, uuid, [](uint8_t* value) {
        uint8_t vendor[16];
        if (NRVGetAppVendorUUID(vendor) != 0)
            return false;
        const auto boot = NplPlatformInfo::GetBootTime();
        if (!boot)
            return false;
        uint8_t record[16];
        timeRecord(record, *boot);
        hashInto(value, vendor, record, 16);
        return true;
    });
}

int NRVGetProcessUUID(uint8_t* uuid)
{
    return cachedIdentifier(sProcess, uuid, [](uint8_t* value) {
        const pid_t pid = getpid();
        uint8_t boot[16];
        if (NRVGetBootUUID(boot) != 0)
            return false;
        const auto start = NplPlatformInfo::GetProcessStartTime(pid);
        if (!start)
            return false;
        // Layout: start time in bytes 0 to 15, pid in 16 to 19, zeros in 20 to 23. The pid
        // separates processes that started within the same clock tick. A changed layout would
        // change the resulting identifiers.
        uint8_t record[24];
        timeRecord(record, *start);
        putLE32(record + 16, static_cast<int32_t>(pid));
        std::memset(record + 20, 0, 4);
        hashInto(value, boot, record, 24);
        return true;
    });
}

int NRVGetModuleUUID(uint64_t* uuid)
{
    const MxUID* local = MxComputeLocalModuleRef();
    // Big-endian words put the most significant byte first in memory: 0x0102030405060708 is stored
    // as 01 02 up to 08.
    uuid[0] = htobe64(local->first);
    uuid[1] = htobe64(local->second);
    return 0;
}

int NRVGetAppleDirectory(char* destination, int* length, int directory, int domainMask)
{
    if (!destination)
        return -1;
    std::string path;
    if (directory == kNRVDirectoryTemporary) {
        path = NplStandardFolders::TempFolder();
    } else if (directory == kNRVDirectoryHome) {
        path = NplStandardFolders::HomeFolder();
    } else {
        const auto found = NplStandardFolders::Search(directory, domainMask);
        // Of several matching folders the first one found is taken; none leaves path empty, which
        // ends in -1 with destination and *length untouched.
        if (!found.empty())
            path = found.front();
    }
    if (path.empty())
        return -1;
    // A *length of 256 allows 255 bytes and the terminator. Without a usable length the buffer
    // must hold 1024 bytes.
    const size_t room = length && *length > 0 ? static_cast<size_t>(*length - 1) : 1023;
    const size_t copied = copyText(destination, room, path);
    if (length)
        *length = static_cast<int>(copied);
    return 0;
}

int NRVEnsureDirectory(const char* path)
{
    if (!path || !*path)
        return -1;
    struct stat status;
    // Something other than a folder at path, such as a file, gives -1 and no attempt to create
    // anything.
    if (::stat(path, &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : -1;
    return NplFile_CreateFolder(path, true) && NplFile_FolderExists(path) ? 0 : -1;
}

NRVAutoreleaseHandle* NRVAutoreleaseBegin()
{
    // Returns null when memory runs out instead of throwing; NRVAutoreleaseEnd accepts that null,
    // since delete ignores it.
    return new (std::nothrow) NRVAutoreleaseHandle{nullptr};
}

void NRVAutoreleaseEnd(NRVAutoreleaseHandle* handle)
{
    delete handle;
}

void NRVGetSimpleSystemName(char* destination, int size, int options)
{
    if (!destination || size < 1)
        return;
    std::string name;
    if (const auto host = NplPlatformInfo::GetLocalHostName(); host && !host->empty()) {
        name = *host;
        // Unless bit 0 of options is set, the typographic apostrophe becomes a plain one. This
        // happens before the cut to size, so the two bytes saved by each replacement leave room
        // for more of the name.
        if ((options & 1) == 0)
            name = NplString_ReplaceAllOccurrences(name, "\xE2\x80\x99", "'");
    } else {
        name = "Macintosh";
    }
    copyText(destination, static_cast<size_t>(size - 1), name);
}

int NRVGetSimpleModelName(char* destination, int size)
{
    // A refused call leaves destination as it was, without even a terminator, so the 0 must be
    // checked before the text is read.
    if (!destination || size < 16)
        return 0;
    const std::string model = NplPlatformInfo::GetText("hw.model").value_or("AppleMac");
    return static_cast<int>(copyText(destination, static_cast<size_t>(size - 1), model));
}

void* NRVLoadLibrary(const char* path)
{
    // RTLD_NOW resolves undefined functions during the load, so a missing one fails here and not
    // at its first call.
    return NRVLoadLibraryWithMode(path, RTLD_NOW);
}

void* NRVLoadLibraryWithMode(const char* path, int mode)
{
    return ::dlopen(path, mode);
}

void* NRVFindLibraryFunction(void* handle, const char* symbol)
{
    if (!handle || !symbol)
        return nullptr;
    return ::dlsym(handle, symbol);
}

int NRVUnloadLibrary(void* handle)
{
    return handle ? ::dlclose(handle) : -1;
}

unsigned GetCurrentVideoOrientation()
{
    return 3;
}

unsigned GetCurrentVideoOrientationWithDefault(unsigned defaultOrientation)
{
    return defaultOrientation;
}

void SetStatusBarOrientationProvider(void* provider)
{
    gStatusBarOrientationProvider = provider;
}
