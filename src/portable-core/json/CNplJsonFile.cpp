#include "portable-core/json/CNplJsonFile.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/text/NplString.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NPL_DBG_MODULE("TJSON");

bool isValidPath(const std::string& path)
{
    return !path.empty() && NplString_IsValidUtf8(path.data(), path.size());
}

constexpr char kTemporarySuffix[] = ".tmp-";

// Creates a new file beside the target, path + ".tmp-<process id>-<n>", that no other export
// uses; a name that exists already (left by a process that had the same id) is passed over.
int createTemporaryFor(const std::string& path, std::string& temporary)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + kTemporarySuffix + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = NplFileIo_Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool CNplJsonFile::ExportToFile(const std::string& path, const TJSON& document)
{
    int level = 0;
    return ExportToFile(path, document, &level);
}

bool CNplJsonFile::ExportToFile(const std::string& linkOrPath, const TJSON& document, int* level)
{
    if (!isValidPath(linkOrPath))
        return false;
    // Through a symbolic link, as writing into the file would: the link stays.
    const std::string path = NplFile_ResolveLinkChain(linkOrPath);
    if (path.empty()) {
        NPL_ERR("could not export to %s: %s", linkOrPath.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    document.Export(text, level);

    // Temporaries of this target that an interrupted export left behind go first.
    const std::string folder = path.find('/') == std::string::npos ? "." : NplFile_GetFolderPath(path);
    NplFile_RemoveStaleTemporaries(folder, NplFile_GetFileName(path) + kTemporarySuffix);
    std::string temporary;
    const int fd = createTemporaryFor(path, temporary);
    if (fd < 0) {
        NPL_ERR("could not create a temporary file beside %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The replacement keeps the permissions of the file it replaces (a private file stays
    // private), without set-id bits.
    struct stat existing {};
    const bool moded = ::lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
                       ::fchmod(fd, existing.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) == 0;
    // Durable: the bytes reach the disk before the rename, the folder's entry after it.
    const bool written = moded && NplFileIo_WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || !NplFile_Rename(temporary, path, false)) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (!NplFile_SyncFolderOf(path))
        NPL_WRN("could not flush the folder of %s: %s", path.c_str(), std::strerror(errno));
    return true;
}

bool CNplJsonFile::ImportFromFile(const std::string& path, TJSON& document)
{
    if (!isValidPath(path))
        return false;
    const int fd = NplFileIo_Open(path, O_RDONLY | O_CLOEXEC, 0444);
    if (fd < 0) {
        NPL_ERR("NplFileIo_Open(%s) FAILED with errno=%d", path.c_str(), errno);
        return false;
    }
    // Only a regular file has a length to read (a folder's end offset is meaningless).
    struct stat status {};
    const int64_t length = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? NplFileIo_FileLength(fd) : 0;
    std::string text;
    bool read = false;
    if (length > 0) {
        try {
            text.resize(static_cast<size_t>(length));
            read = NplFileIo_ReadAll(fd, text.data(), text.size());
        } catch (const std::bad_alloc&) {
            NPL_ERR("%s is too large to read (%lld bytes)\n", path.c_str(), static_cast<long long>(length));
        }
    }
    ::close(fd);
    if (!read)
        return false;

    TJSONReadError error;
    if (!TJSON::Parse(text, document, &error)) {
        NPL_WRN("%s is not a JSON document (byte %lld: %s)\n", path.c_str(), static_cast<long long>(error.position),
                error.reason.c_str());
        return false;
    }
    return true;
}
