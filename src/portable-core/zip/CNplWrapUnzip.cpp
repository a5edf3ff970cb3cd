/*
 * Lists and extracts zip entries through minizip's cursor, which the methods share: unzipTOC,
 * unzipAll and unzipFile move it, and unzipCurrentFile extracts the entry it stands on. An
 * extraction checks the name, walks to the target folder by descriptors, writes a temporary file
 * there and renames it into place only once data, length and checksum are right. m_separator and
 * m_extracted carry over from entry to entry. If the archive can't be opened, m_unzip is null and
 * the listing and extracting methods answer with an empty list or false.
 */
#include "portable-core/zip/CNplWrapUnzip.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/zip/ZipFileDates.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NPL_DBG_MODULE("CNplWrapUnzip");

constexpr size_t kExtractChunk = 4096;
constexpr size_t kNameBuffer = 1024;

unzFile handle(void* p)
{
    return static_cast<unzFile>(p);
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes the descriptor held so far and takes ownership of the new one.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    // Hands ownership to the caller, who must close the descriptor.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Splits at '/' and drops empty parts: "a//b/" gives "a" and "b". A trailing slash leaves no trace
// in the result, so the caller tests for it on the name.
std::vector<std::string> componentsOf(const std::string& name)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (end > start)
            components.push_back(name.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return components;
}

} // namespace

CNplWrapUnzip::CNplWrapUnzip(const std::string& archivePath, NplZipProgressCallback progress, unzipOptions options)
    : m_progress(std::move(progress)), m_unzip(unzOpen64(archivePath.c_str())), m_options(options)
{
}

CNplWrapUnzip::~CNplWrapUnzip()
{
    if (m_unzip)
        unzClose(handle(m_unzip));
}

bool CNplWrapUnzip::refuse(const char* why, const std::string& name)
{
    NPL_WRN("refused to extract \"%s\": %s", name.c_str(), why);
    return false;
}

// Leaves the cursor on the last entry reached, so an unzipCurrentFile that follows acts there. A
// failed read ends the list early with the names gathered so far.
std::vector<std::string> CNplWrapUnzip::unzipTOC(bool convertBackslashes)
{
    std::vector<std::string> names;
    if (!m_unzip || unzGoToFirstFile(handle(m_unzip)) != UNZ_OK)
        return names;
    do {
        unz_file_info64 info{};
        char name[kNameBuffer] = {};
        if (unzGetCurrentFileInfo64(handle(m_unzip), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        std::string entry = name;
        if (convertBackslashes)
            for (char& c : entry)
                if (c == '\\')
                    c = '/';
        names.push_back(std::move(entry));
    } while (unzGoToNextFile(handle(m_unzip)) == UNZ_OK);
    return names;
}

bool CNplWrapUnzip::unzipCurrentFile(const std::string& destination)
{
    if (!m_unzip)
        return false;
    unz_file_info64 info{};
    char nameBuffer[kNameBuffer] = {};
    if (unzGetCurrentFileInfo64(handle(m_unzip), &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    std::string name = nameBuffer;
    // A cut or NUL-bearing name would name another place than the archive says.
    if (info.size_filename >= kNameBuffer || name.size() != info.size_filename)
        return refuse("name too long or with a zero byte", name);

    // With bit 0 set, all entries must use one separator. This has to run before the conversion
    // below, after which both kinds look alike. The first kind seen is kept, so "a/b" followed by
    // "c\d" is refused too.
    if (m_options & 1) {
        const bool backslash = name.find('\\') != std::string::npos;
        const bool slash = name.find('/') != std::string::npos;
        if (backslash) {
            if (!m_separator.empty() && m_separator != "\\")
                return refuse("mixes path separators", name);
            m_separator = "\\";
        }
        if (slash) {
            if (!m_separator.empty() && m_separator != "/")
                return refuse("mixes path separators", name);
            m_separator = "/";
        }
    }
    // Converted before the checks that follow, so that "..\x" or a leading backslash is caught
    // like its slash form.
    for (char& c : name)
        if (c == '\\')
            c = '/';

    if (name.empty())
        return refuse("empty name", name);
    // Unix tools keep the entry's mode in the upper half of the external attributes; a link
    // entry would be written as a plain file holding its target, or followed by another tool.
    if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK)
        return refuse("a symbolic link", name);
    if (name.front() == '/')
        return refuse("absolute name", name);
    std::vector<std::string> components = componentsOf(name);
    // Whole components are compared: "a/../b" is refused, "a..b" passes.
    for (const std::string& component : components)
        if (component == "..")
            return refuse("climbs out with \"..\"", name);
    std::string fileName;
    if (name.back() != '/') {
        // There is at least one component here, because the name is neither empty nor ends in '/'.
        fileName = components.back();
        components.pop_back();
    }

    // Comes after the name checks, so a refused name creates no folder.
    if (!NplFile_FolderExists(destination) && !NplFile_CreateFolder(destination, true))
        return false;
    // Walk down from the destination by descriptors, refusing every symbolic link, so no
    // planted link can carry the write elsewhere.
    Fd folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The destination itself may be a link, since it is opened without O_NOFOLLOW; the folders
    // below it may not.
    if (folder.get() < 0)
        return false;
    // Serves only to build the path shown to the progress callback; the file calls work relative
    // to the folder descriptor.
    std::string shownPath = destination;
    for (const std::string& component : components) {
        shownPath = NplFile_AddPathComponent(shownPath, component);
        int next = ::openat(folder.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(folder.get(), component.c_str(), 0755) != 0)
                return false;
            change_file_date(folder.get(), component.c_str(), info.tmu_date);
            // O_NOFOLLOW is needed here too: another process could replace the new folder between
            // the two calls.
            next = ::openat(folder.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            return refuse(errno == ELOOP || errno == ENOTDIR ? "a folder of its path is a link or a file"
                                                             : std::strerror(errno),
                          name);
        // The parent is closed once its child is open, so a deep path doesn't pile up descriptors.
        folder.reset(next);
    }
    if (fileName.empty())
        return true;  // a folder entry

    const std::string target = NplFile_AddPathComponent(shownPath, fileName);
    static std::atomic<unsigned> counter{0};
    // Process number and counter keep parallel extractions apart. Cutting the name to 200 bytes
    // keeps the whole within Linux's usual 255: at most 1 + 200 + 6 + 10 + 1 + 10 = 228.
    const std::string temporary = "." + fileName.substr(0, 200) + ".part-" + std::to_string(getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    // O_EXCL fails on an existing file instead of writing into it. Using the target's own folder
    // keeps the later rename within one file system.
    Fd out(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return false;

    bool ok = false;
    const char* failure = nullptr;
    if (unzOpenCurrentFile(handle(m_unzip)) == UNZ_OK) {
        if (m_progress)
            m_progress(target, 0, info.uncompressed_size);
        uint64_t written = 0;
        char buffer[kExtractChunk];
        for (;;) {
            const int n = unzReadCurrentFile(handle(m_unzip), buffer, sizeof buffer);
            if (n > 0) {
                // Counts over all entries this object extracts and is tested before the write:
                // with 8192 bytes extracted and a limit of 10000, a chunk of 4096 is refused.
                // Reaching the limit exactly is allowed.
                if (m_extracted + static_cast<uint64_t>(n) > m_extractionLimit) {
                    failure = "the extraction limit is reached";
                    break;
                }
                if (!NplFileIo_WriteAll(out.get(), buffer, static_cast<size_t>(n))) {
                    failure = std::strerror(errno);
                    break;
                }
                written += static_cast<uint64_t>(n);
                m_extracted += static_cast<uint64_t>(n);
            }
            // Runs after the final read as well: an entry read as 4096, 904 and 0 bytes reports 0,
            // 4096, 5000 and 5000.
            if (m_progress)
                m_progress(target, written, info.uncompressed_size);
            if (n <= 0) {
                // A damaged stream can end early without an error; its checksum is then
                // never compared, so the length must be.
                ok = n == 0 && written == info.uncompressed_size;
                if (!ok)
                    failure = n == 0 ? "its data ends early" : "its data can't be read";
                break;
            }
        }
        // Closing checks the checksum of data read to its end.
        if (unzCloseCurrentFile(handle(m_unzip)) != UNZ_OK && ok) {
            // The close stands first in the condition, so the entry is closed after a failed read
            // too, while testing ok second keeps the earlier failure text.
            ok = false;
            failure = "its checksum does not match";
        }
    }
    // Must follow the last write, which would set the modification time anew.
    change_file_date(out.get(), info.tmu_date);
    // A replaced file keeps its permissions: extracting over a private file must not open it
    // to others. Set-id bits are not kept: they belonged to the old content.
    struct stat existing;
    // An old mode of 04640 gives 0640. A link at the target is not followed and lends no mode; the
    // rename replaces the link itself.
    if (ok && ::fstatat(folder.get(), fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode) && ::fchmod(out.get(), existing.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) != 0)
        ok = false;
    // Closed explicitly because a delayed write error can surface here; release() keeps the
    // destructor from closing the same number again.
    if (::close(out.release()) != 0)
        ok = false;
    // The rename swaps the file in as one step, so until then an older file of that name stays
    // whole.
    if (ok && ::renameat(folder.get(), temporary.c_str(), folder.get(), fileName.c_str()) == 0)
        return true;
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    if (failure)
        return refuse(failure, name);
    return false;
}

// Stops at the first entry that fails; entries extracted before it stay on disk.
bool CNplWrapUnzip::unzipAll(const std::string& destination)
{
    if (!m_unzip || unzGoToFirstFile(handle(m_unzip)) != UNZ_OK)
        return false;
    for (;;) {
        if (!unzipCurrentFile(destination))
            return false;
        if (unzGoToNextFile(handle(m_unzip)) != UNZ_OK)
            return true;
    }
}

bool CNplWrapUnzip::unzipFile(const std::string& entryName, const std::string& destination)
{
    // The 1 asks for a case-sensitive match. It is made against the name as stored, so an entry
    // stored with backslashes isn't found by the converted name that unzipTOC can return.
    if (!m_unzip || unzLocateFile(handle(m_unzip), entryName.c_str(), 1) != UNZ_OK)
        return false;
    return unzipCurrentFile(destination);
}
