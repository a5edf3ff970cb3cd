/*
 * Writes text to disk, either straight into the target or through a temporary file that takes the
 * target's place at the end. The second way has a fixed order: write and flush the temporary file,
 * keep the old content as backup, rename, flush the folder. A failure in the first three steps
 * returns false with the target still holding its old content, while a failed folder flush is only
 * logged. The helpers report through their result and errno, and sFailingStep can make a chosen
 * step fail.
 */
#include "mixer-config/file/NVTSFileWriter.h"

#include "mixer-config/file/NVTSFileWriterFaults.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
NPL_DBG_MODULE("NVTSFileWriter");

NVTSFileWriterStep sFailingStep = NVTSFileWriterStep::None;

// True when the test seam makes this step fail; sets errno as the system would.
bool injectedFailure(NVTSFileWriterStep step)
{
    if (sFailingStep != step)
        return false;
    errno = EIO;
    return true;
}

// Removes whatever is at path (a file or a link itself, never what a link points to).
bool removeEntry(const std::string& path)
{
    struct stat status {};
    // Nothing at the path counts as success, since the aim is a free name.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return ::unlink(path.c_str()) == 0;
}

// Creates path exclusively (no link followed) and fills it with content, flushed to disk.
// Returns 0, or the step that failed.
NVTSFileWriterStep writeNewFile(const std::string& path, const char* data, size_t length, bool injectFaults)
{
    // An interrupted run may have left a file under this name, and O_EXCL below would refuse to
    // open it.
    if (!removeEntry(path))
        return NVTSFileWriterStep::OpenTemporary;
    // Mode 0600 gives access to the owner alone. The rename carries this mode over to the target,
    // whatever mode the replaced file had.
    const int fd = (injectFaults && injectedFailure(NVTSFileWriterStep::OpenTemporary))
                       ? -1
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return NVTSFileWriterStep::OpenTemporary;
    if ((injectFaults && injectedFailure(NVTSFileWriterStep::WriteTemporary)) || !NplFileIo_WriteAll(fd, data, length)) {
        // close() may change errno, which the caller prints, so the cause of the failed write is
        // put back afterwards.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return NVTSFileWriterStep::WriteTemporary;
    }
    // Flushed before any rename; otherwise a power loss could leave the target's name on content
    // that never reached the disk.
    if ((injectFaults && injectedFailure(NVTSFileWriterStep::SyncTemporary)) || ::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return NVTSFileWriterStep::SyncTemporary;
    }
    if (::close(fd) != 0)
        return NVTSFileWriterStep::WriteTemporary;
    return NVTSFileWriterStep::None;
}

// Keeps the current content of path in backupPath without touching path: a hard link (or,
// where links are not possible, a copy) under a side name, renamed over the backup.
bool keepBackup(const std::string& path, const std::string& backupPath)
{
    if (injectedFailure(NVTSFileWriterStep::KeepBackup))
        return false;
    const std::string side = backupPath + ".new";
    if (!removeEntry(side))
        return false;
    if (::link(path.c_str(), side.c_str()) != 0) {
        std::string content;
        // The length read is compared with the size on disk, so a short read does not pass as a
        // backup. Faults are off for this copy, so a test of WriteTemporary hits only the main
        // temporary file.
        if (!NplFile_ReadUTF8StringFromFile(path, content) ||
            content.size() != NplFile_GetFileSize(path) ||
            writeNewFile(side, content.data(), content.size(), false) != NVTSFileWriterStep::None) {
            removeEntry(side);
            return false;
        }
    }
    // An older backup stays until this point. If it already is a link to the same file, rename()
    // succeeds without doing anything, and the next call removes the leftover side name.
    if (::rename(side.c_str(), backupPath.c_str()) != 0) {
        const int saved = errno;
        removeEntry(side);
        errno = saved;
        return false;
    }
    return true;
}

bool syncFolder(const std::string& path)
{
    if (injectedFailure(NVTSFileWriterStep::SyncFolder))
        return false;
    std::string folder = NplFile_GetFolderPath(path);
    if (folder.empty())
        folder = ".";
    // A rename changes the folder's entries, so the folder needs its own flush for the new name to
    // survive a power loss.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

void NVTSFileWriterSetFailingStep(NVTSFileWriterStep step)
{
    sFailingStep = step;
}

void FormatAndLogError(NVAVUTF8String& errorText, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf uses up its argument list, and two passes are needed: one to measure, one to
    // write. For "abc" the first returns 3 and the buffer gets 4 chars, the last for the closing
    // zero. A negative length leaves room for the zero alone.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    errorText.assign(buffer.data());
    NPL_ERR("%s", errorText.c_str());
}

bool NVTSFileWriter::WriteFile(const NVAVUTF8String& path, const NVAVUTF8String& content, NVAVUTF8String& errorText)
{
    try {
        NPL_INF("Writing content to %s", path.c_str());
        // Opening with trunc empties the target at once, so a later failure here does not bring
        // the old content back.
        std::ofstream stream(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!stream.is_open()) {
            FormatAndLogError(errorText, "Could not open file for writing at %s (not open)", path.c_str());
            return false;
        }
        stream.write(content.data(), static_cast<std::streamsize>(content.size()));
        stream.close();
        // Checked after close(), which writes out what is still buffered and can fail itself.
        if (stream.fail()) {
            FormatAndLogError(errorText, "Writing content to file at %s failed: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        return true;
    } catch (...) {
        FormatAndLogError(errorText, "Received exception while processing file at %s", path.c_str());
        return false;
    }
}

bool NVTSFileWriter::OverwriteFile(const NVAVUTF8String& path, const NVAVUTF8String& content, bool keepBackupFile,
                                   NVAVUTF8String& errorText)
{
    const std::string temporaryPath = path + ".tmp";
    const std::string backupPath = path + ".bak";
    NPL_DBG("(Over)writing content to %s", path.c_str());

    switch (writeNewFile(temporaryPath, content.data(), content.size(), true)) {
    case NVTSFileWriterStep::None:
        break;
    case NVTSFileWriterStep::OpenTemporary:
        FormatAndLogError(errorText, "Could not open file for writing at %s (not open)", temporaryPath.c_str());
        return false;
    default:
        FormatAndLogError(errorText, "Writing content to file at %s failed: %s", temporaryPath.c_str(),
                          std::strerror(errno));
        return false;
    }
    NPL_DBG("Did write content to temporary file at %s successfully", temporaryPath.c_str());

    // Without an old file there is nothing to keep. The backup waits until the new content is
    // complete on disk, so a full disk does not cost the previous backup.
    if (keepBackupFile && NplFile_FileExists(path)) {
        if (!keepBackup(path, backupPath)) {
            FormatAndLogError(errorText, "Could not keep original file %s as backup file %s: %s", path.c_str(),
                              backupPath.c_str(), std::strerror(errno));
            NPL_WRN("New content contained in temporary file %s", temporaryPath.c_str());
            return false;
        }
        NPL_DBG("Did keep original file %s as backup file %s successfully", path.c_str(), backupPath.c_str());
    }

    // rename() replaces the target atomically: it never goes missing.
    if (injectedFailure(NVTSFileWriterStep::RenameTemporary) || ::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        FormatAndLogError(errorText, "Could not rename temporary file %s to original file %s", temporaryPath.c_str(),
                          path.c_str());
        NPL_WRN("New content contained in temporary file %s", temporaryPath.c_str());
        return false;
    }
    NPL_DBG("Did rename temporary file %s to original file %s successfully", temporaryPath.c_str(), path.c_str());
    if (!syncFolder(path))
        NPL_WRN("Could not flush the folder of %s to disk: %s", path.c_str(), std::strerror(errno));
    return true;
}
