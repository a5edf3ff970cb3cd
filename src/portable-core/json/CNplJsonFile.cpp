#include "portable-core/json/CNplJsonFile.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/text/NplString.h"

#include <atomic>
#include <cerrno>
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

// A name beside the target that no other export of this process or another uses.
std::string temporaryPathFor(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

} // namespace

bool CNplJsonFile::ExportToFile(const std::string& path, const TJSON& document)
{
    int level = 0;
    return ExportToFile(path, document, &level);
}

bool CNplJsonFile::ExportToFile(const std::string& path, const TJSON& document, int* level)
{
    if (!isValidPath(path))
        return false;
    std::string text;
    document.Export(text, level);

    const std::string temporary = temporaryPathFor(path);
    const int fd = NplFileIo_Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = NplFileIo_WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || !NplFile_Rename(temporary, path, false)) {
        ::unlink(temporary.c_str());
        return false;
    }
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
