// Files and folders over the POSIX file API.
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/PathVolumeRoot.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/text/NplString.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

NPL_DBG_MODULE("PortableFileSystem");

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
constexpr size_t kCopyChunk = 512;

ssize_t readSome(int fd, char* buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

constexpr char kCopyTemporaryPrefix[] = ".npl-copy-";

std::string folderOf(const std::string& path)
{
    return path.find('/') == std::string::npos ? "." : NplFile_GetFolderPath(path);
}

// True when the writer of a temporary with this process id, last written at modified, is gone.
// Start times are known to the second at best, hence the margin.
bool writerIsGone(pid_t pid, const struct timespec& modified)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const auto start = NplPlatformInfo::GetProcessStartTime(pid);
    return start && start->seconds > static_cast<int64_t>(modified.tv_sec) + 2;
}

// A new, unique file in the folder of path, for writing a replacement that is renamed over
// it. The name does not grow with path's own, so a name at the length limit still works.
int createTemporaryBeside(const std::string& path, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(path);
    NplFile_RemoveStaleTemporaries(folder, kCopyTemporaryPrefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = NplFile_AddPathComponent(folder, kCopyTemporaryPrefix + std::to_string(getpid()) + "-" +
                                                             std::to_string(counter.fetch_add(1, std::memory_order_relaxed)));
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool copyLink(const std::string& source, const std::string& destination)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size())
        return false;
    target.resize(static_cast<size_t>(n));
    return ::symlink(target.c_str(), destination.c_str()) == 0;
}

} // namespace

// ---- Descriptors and streams ----

int NplFileIo_Open(const std::string& path, int flags, int mode)
{
    return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

int64_t NplFileIo_Seek(int fd, int64_t offset, int whence)
{
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int64_t NplFileIo_FileLength(int fd)
{
    if (fd < 0)
        return 0;
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (here >= 0)
        ::lseek(fd, here, SEEK_SET);
    return end < 0 ? 0 : end;
}

bool NplFileIo_WriteAll(int fd, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool NplFileIo_ReadAll(int fd, void* data, size_t length)
{
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = readSome(fd, bytes, length);
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

FILE* NplFile_fopen(const std::string& path, const char* mode, bool)
{
    return std::fopen(path.c_str(), mode);
}

int NplFile_fseek(FILE* stream, int64_t offset, int whence)
{
    return ::fseeko(stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t NplFile_ftell(FILE* stream)
{
    return ::ftello(stream);
}

int64_t NplFile_FileLength(FILE* stream)
{
    if (!stream)
        return 0;
    const off_t here = ::ftello(stream);
    if (::fseeko(stream, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ::ftello(stream);
    if (here >= 0)
        ::fseeko(stream, here, SEEK_SET);
    return end < 0 ? 0 : end;
}

int NplFile_Stat(const std::string& path, struct stat* status)
{
    return ::stat(path.c_str(), status);
}

// ---- Existence ----

bool NplFile_FileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool NplFile_FolderExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool NplFile_ItemExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool NplFile_IsNetworkDriveRoot(const std::string&)
{
    return false;
}

bool NplFile_PathIsSymbolicLink(const char* path)
{
    struct stat status;
    return path && ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

// ---- Files and folders ----

bool NplFile_Delete(const std::string& path)
{
    if (!NplFile_FileExists(path)) {
        if (!NplFile_FolderExists(path))
            return true;  // nothing there: done
        NPL_WRN("refused to delete a folder as a file: %s", path.c_str());
        return false;
    }
    if (::unlink(path.c_str()) == 0)
        return true;
    NPL_WRN("could not delete %s: %s", path.c_str(), std::strerror(errno));
    return false;
}

bool NplFile_Rename(const std::string& source, const std::string& destination, bool createFolder)
{
    if (source.empty() || destination.empty() || !NplFile_ItemExists(source))
        return false;
    if (createFolder) {
        const std::string folder = NplFile_GetFolderPath(destination);
        if (!NplFile_FolderExists(folder))
            NplFile_CreateFolder(folder, true);
    }
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return true;
    NPL_WRN("could not rename %s to %s: %s", source.c_str(), destination.c_str(), std::strerror(errno));
    return false;
}

bool NplFile_CreateFolder(const std::string& path, bool createParents)
{
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), kNewFolderMode) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT || !createParents)
        return false;
    const std::string parent = NplFile_GetFolderPath(path);
    if (parent.empty() || parent == "/" || NplPath_EndsWithVolumeRoot(parent) || NplFile_FolderExists(parent))
        return false;
    if (!NplFile_CreateFolder(parent, true))
        return false;
    return NplFile_CreateFolder(path, false);
}

std::string NplFile_ResolveLinkChain(const std::string& path)
{
    std::string current = path;
    // The system's own limit of links in one path resolution.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (current.empty() || ::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        // The system's rule for links in sticky world-writable folders (such as /tmp), applied
        // here because these links are read by hand: another user's link there is followed only
        // when it belongs to the folder's owner.
        struct stat folder;
        if (status.st_uid != ::geteuid() && ::stat(folderOf(current).c_str(), &folder) == 0 &&
            (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && folder.st_uid != status.st_uid) {
            NPL_WRN("refusing to follow %s: a link of another user in a shared folder", current.c_str());
            errno = EACCES;
            return {};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<size_t>(n));
        current = target.front() == '/' ? target : NplFile_AddPathComponent(folderOf(current), target);
    }
    errno = ELOOP;
    return {};
}

bool NplFile_Copy(const std::string& source, const std::string& linkOrDestination)
{
    // Through a link, as writing into the file would: the link stays, its file is replaced.
    const std::string destination = NplFile_ResolveLinkChain(linkOrDestination);
    if (destination.empty()) {
        NPL_WRN("could not copy to %s: %s", linkOrDestination.c_str(), std::strerror(errno));
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        NPL_WRN("could not open %s for copying: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    std::string temporary;
    const int out = createTemporaryBeside(destination, temporary);
    if (out < 0) {
        NPL_WRN("could not create a file beside %s: %s", destination.c_str(), std::strerror(errno));
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[kCopyChunk];
    // Read to the end of the data: a short read is not the end of a pipe or a growing file.
    for (;;) {
        const ssize_t n = readSome(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || !NplFileIo_WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    const int savedErrno = errno;
    ::close(in);
    // The replacement keeps the permissions of the file it replaces, so copying over a
    // private file never opens it to others; new content never inherits set-id bits (the
    // system clears them on a write into the file, too).
    struct stat existing;
    if (ok && ::lstat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(out, existing.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) != 0)
        ok = false;
    // The bytes reach the disk before the rename makes them the destination's.
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    if (ok && ::rename(temporary.c_str(), destination.c_str()) == 0) {
        if (!NplFile_SyncFolderOf(destination))
            NPL_WRN("could not flush the folder of %s: %s", destination.c_str(), std::strerror(errno));
        return true;
    }
    NPL_WRN("could not copy %s to %s: %s", source.c_str(), destination.c_str(),
            std::strerror(ok ? errno : savedErrno));
    ::unlink(temporary.c_str());
    return false;
}

namespace {

// Copies the listed items of source into the existing folder destination. The top
// destination is passed down and never copied into itself: a copy made inside its own
// source would otherwise copy itself without end.
bool copyFolderItems(const std::string& source, const std::string& destination, dev_t topDevice, ino_t topInode)
{
    std::vector<std::string> names;
    if (!NplFile_EnumFilesInFolder(NplFile_GetLongPathWithPrefix(source), names, true))
        return false;
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string from = NplFile_AddPathComponent(source, name);
        const std::string to = NplFile_AddPathComponent(destination, name);
        struct stat status;
        bool ok = false;
        // The item itself, never what a link points to: links would let a copy leave the tree.
        if (::lstat(from.c_str(), &status) != 0) {
            ok = false;
        } else if (S_ISDIR(status.st_mode)) {
            if (status.st_dev == topDevice && status.st_ino == topInode)
                continue;
            ok = NplFile_FolderExists(to) ? false : NplFile_CreateFolder(to, false) &&
                                                        copyFolderItems(from, to, topDevice, topInode);
        } else if (S_ISLNK(status.st_mode)) {
            ok = copyLink(from, to);
        } else if (S_ISREG(status.st_mode)) {
            ok = NplFile_Copy(from, to);
        }
        // Devices, pipes and sockets have no bytes to copy; opening a pipe would block.
        if (!ok) {
            NPL_WRN("could not copy %s", from.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

void NplFile_RemoveStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (prefix.empty() || !NplFile_EnumFilesInFolder(folder, names, false))
        return;
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9 ||
            name.find_first_not_of("0123456789", prefix.size()) != dash)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix.size(), dash - prefix.size())));
        const std::string path = NplFile_AddPathComponent(folder, name);
        struct stat status;
        if (pid <= 0 || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            !writerIsGone(pid, status.st_mtim))
            continue;
        if (::unlink(path.c_str()) == 0)
            NPL_INF("removed %s, left by a writer that is gone", path.c_str());
    }
}

bool NplFile_SyncFolderOf(const std::string& path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool NplFile_CopyFolder(const std::string& source, const std::string& destination)
{
    if (NplFile_FolderExists(destination) || !NplFile_FolderExists(source)) {
        NPL_WRN("refused to copy folder %s to %s", source.c_str(), destination.c_str());
        return false;
    }
    if (!NplFile_CreateFolder(destination, true)) {
        NPL_WRN("could not create folder %s: %s", destination.c_str(), std::strerror(errno));
        return false;
    }
    struct stat top;
    if (::stat(destination.c_str(), &top) != 0)
        return false;
    return copyFolderItems(source, destination, top.st_dev, top.st_ino);
}

bool NplFile_DeleteFolder(const std::string& folder, bool)
{
    static const char kFunction[] = "bool NplFile_DeleteFolder(const std::string &, bool)";
    if (folder.empty() || !NplFile_FolderExists(folder))
        return false;
    char* roots[] = {const_cast<char*>(folder.c_str()), nullptr};
    FTS* walk = ::fts_open(roots, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, nullptr);
    if (!walk) {
        dbgprintf_(eDbgPrintLevelDebug, "Tessaro", "", kFunction, "%s: fts_open failed with error %d\n",
                   folder.c_str(), errno);
        return false;
    }
    bool ok = true;
    while (FTSENT* item = ::fts_read(walk)) {
        int removed = 0;
        switch (item->fts_info) {
        case FTS_D:
            continue;  // removed after its contents
        case FTS_DP:
            removed = ::rmdir(item->fts_accpath);
            break;
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            removed = ::unlink(item->fts_accpath);
            break;
        case FTS_DNR:
        case FTS_NS:
        case FTS_ERR:
        default:
            dbgprintf_(eDbgPrintLevelDebug, "Tessaro", "", kFunction, "%s: fts_read returned error %d\n",
                       item->fts_path, item->fts_errno);
            continue;
        }
        if (removed != 0) {
            dbgprintf_(eDbgPrintLevelDebug, "Tessaro", "", kFunction, "%s: Failed to delete %d\n",
                       item->fts_path, errno);
            ok = false;
        }
    }
    ::fts_close(walk);
    return ok;
}

bool NplFile_EnumFilesInFolder(const std::string& folder, std::vector<std::string>& names, bool includeFolders)
{
    DIR* dir = ::opendir(NplFile_GetLongPathWithPrefix(folder).c_str());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR && !includeFolders)
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

bool NplFile_EnumFilesInFolderWithSubFolders(const std::string& root, std::vector<std::string>& paths,
                                             bool includeFolders, const std::string& subPath)
{
    const std::string folder = subPath.empty() ? root : NplFile_AddPathComponent(root, subPath);
    std::vector<std::string> names;
    if (!NplFile_EnumFilesInFolder(folder, names, true))
        return false;
    bool ok = true;
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string full = NplFile_AddPathComponent(folder, name);
        const std::string relative = subPath.empty() ? name : NplFile_AddPathComponent(subPath, name);
        struct stat status;
        if (::lstat(full.c_str(), &status) != 0)
            continue;  // gone since it was listed
        if (S_ISDIR(status.st_mode)) {
            // Every subfolder counts, not only the last one visited.
            if (!NplFile_EnumFilesInFolderWithSubFolders(root, paths, includeFolders, relative))
                ok = false;
            if (includeFolders)
                paths.push_back(relative);
        } else if (S_ISLNK(status.st_mode)) {
            // Listed as an item, never descended; a link to nothing is not an item.
            struct stat target;
            if (::stat(full.c_str(), &target) == 0 && (includeFolders || !S_ISDIR(target.st_mode)))
                paths.push_back(relative);
        } else {
            paths.push_back(relative);
        }
    }
    return ok;
}

bool NplFile_ReadUTF8StringFromFile(const std::string& path, std::string& text)
{
    if (!NplFile_FileExists(path))
        return false;
    struct stat status;
    const size_t size = ::stat(path.c_str(), &status) == 0 && status.st_size > 0
                            ? static_cast<size_t>(status.st_size)
                            : 0;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        const size_t n = std::fread(bytes.data() + got, 1, size - got, file);
        if (n == 0)
            break;  // end of file (it shrank) or an error
        got += n;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        NPL_WRN("could not read %s", path.c_str());
        return false;
    }
    bytes.resize(got);
    text.assign(bytes.c_str());  // up to the first zero byte
    return true;
}

// ---- Attributes ----

int64_t NplFile_GetFileTime(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : 0;
}

uint64_t NplFile_GetFileSize(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

uint64_t NplFile_GetFreeDiskSpace(const std::string& path)
{
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0)
        return ~uint64_t{0};
    // f_bavail: the blocks reserved for the super-user are not free to anyone else.
    return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

// ---- Standard folders ----

std::string NplFile_Mac_GetTempFolder()
{
    return NplStandardFolders::TempFolder();
}

std::string NplFile_Mac_GetDefaultApplicationFolder()
{
    const auto found =
        NplStandardFolders::Search(NplStandardFolders::kApplicationsDirectory, NplStandardFolders::kLocalDomain);
    return found.empty() ? "" : found.front();
}

std::string NplFile_Mac_GetApplicationDataFolder(bool allUsers)
{
    const auto found = NplStandardFolders::Search(
        NplStandardFolders::kApplicationSupportDirectory,
        allUsers ? NplStandardFolders::kLocalDomain : NplStandardFolders::kUserDomain);
    return found.empty() ? "" : found.front();
}

std::string NplFile_GetTempFolder()
{
    return NplFile_Mac_GetTempFolder();
}

std::string NplFile_GetDefaultApplicationFolder()
{
    return NplFile_Mac_GetDefaultApplicationFolder();
}

std::string NplFile_GetApplicationDataFolder(bool allUsers)
{
    return NplFile_Mac_GetApplicationDataFolder(allUsers);
}

// ---- Plain-named forms ----

bool NplFile_WriteBufferToFile(const char* path, const void* data, int length)
{
    if (!path || length < 0 || (!data && length > 0))
        return false;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        NPL_WRN("could not open %s for writing: %s", path, std::strerror(errno));
        return false;
    }
    bool ok = NplFileIo_WriteAll(fd, data, static_cast<size_t>(length));
    const int savedErrno = errno;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        NPL_WRN("could not write %d bytes to %s: %s", length, path, std::strerror(savedErrno));
    return ok;
}

bool NplFile_WriteTextToFile(const char* path, const char* text)
{
    if (!path || !text)
        return false;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX))
        return false;
    return NplFile_WriteBufferToFile(path, text, static_cast<int>(length));
}

bool NPlFile_CreateSymbolicLink(const char* target, const char* linkPath)
{
    return target && linkPath && ::symlink(target, linkPath) == 0;
}

bool NplFile_DeleteSymbolicLink(const char* path)
{
    return path && ::remove(path) == 0;
}
