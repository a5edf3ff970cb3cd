/*
 * Streams files and folder trees into one zip archive through minizip. zipFolder walks a tree,
 * calling itself for subfolders and handing regular files to zipFile, while zipEmptyFolder writes
 * the entry that stands for a folder. They share the handle opened by the constructor, and an
 * entry is opened, written and closed before the next one begins. The destructor finishes the
 * archive.
 */
#include "portable-core/zip/CNplWrapZip.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/zip/ZipFileDates.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

NPL_DBG_MODULE("CNplWrapZip");

constexpr size_t kChunk = 4096;
// 4,294,967,295 bytes is the most a 32-bit size field can hold; a file one byte longer is opened
// in the ZIP64 form.
constexpr uint64_t kLargestSmallEntry = 0xFFFFFFFFull;

} // namespace

CNplWrapZip::CNplWrapZip(const std::string& archivePath, zipMode mode, zipCompressionLevel level,
                         NplZipProgressCallback progress)
    : m_level(level), m_progress(std::move(progress)), m_zip(zipOpen64(archivePath.c_str(), mode))
{
}

CNplWrapZip::~CNplWrapZip()
{
    // A failure here reaches only the log, so true from every earlier add does not prove that the
    // archive was finished.
    if (m_zip && zipClose(static_cast<::zipFile>(m_zip), nullptr) != ZIP_OK)
        NPL_ERR("could not finish the archive");
    m_progress = nullptr;
}

bool CNplWrapZip::zipFile(const std::string& filePath, const std::string& entryFolder)
{
    if (!m_zip || !NplFile_FileExists(filePath))
        return false;
    FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file)
        return false;
    const int64_t length = NplFile_FileLength(file);
    const uint64_t size = length > 0 ? static_cast<uint64_t>(length) : 0;
    // Reading has to start at the first byte, wherever measuring the length left the position.
    std::rewind(file);

    // The zeroed dosDate field makes minizip take the date from tmz_date, filled in below.
    zip_fileinfo info{};
    get_file_date(filePath, &info.tmz_date);
    const std::string entryName =
        NplFile_AddPathComponent(NplFile_JoinComponents(NplFile_SplitPath(entryFolder), ""),
                                 NplFile_GetFileName(filePath));
    auto* archive = static_cast<::zipFile>(m_zip);
    if (zipOpenNewFileInZip64(archive, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              m_level, size > kLargestSmallEntry ? 1 : 0) != ZIP_OK) {
        std::fclose(file);
        return false;
    }
    // An empty file gets just this one report, 0 of 0, because the loop below is skipped for it.
    if (m_progress)
        m_progress(filePath, 0, size);

    bool ok = true;
    if (size == 0) {
        ok = zipWriteInFileInZip(archive, "", 0) == ZIP_OK;
    } else {
        char buffer[kChunk];
        uint64_t done = 0;
        // Reads stop at the size taken above: the entry's ZIP64 form was chosen from it, and
        // an archive written into the folder it is zipping would otherwise read its own tail.
        while (done < size) {
            // A 10,000-byte file is read as 4096, 4096 and 1808 bytes.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, size - done));
            const size_t n = std::fread(buffer, 1, want, file);
            if (n > 0) {
                if (zipWriteInFileInZip(archive, buffer, static_cast<unsigned>(n)) != ZIP_OK) {
                    ok = false;
                    break;
                }
                done += n;
                if (m_progress)
                    m_progress(filePath, done, size);
            }
            if (n < want) {
                // A read error is not the end of the file: the entry would be cut short.
                if (std::ferror(file)) {
                    NPL_WRN("read of %s failed after %llu bytes", filePath.c_str(),
                            static_cast<unsigned long long>(done));
                    ok = false;
                }
                break;
            }
        }
    }
    // The entry is closed either way so the archive stays readable; a failed one is reported.
    const bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    std::fclose(file);
    return ok && closed;
}

// A zip folder is an entry without data whose name ends in "/". The slash is added here, so
// entryName comes without one: "photos" is stored as "photos/".
bool CNplWrapZip::zipEmptyFolder(const std::string& folderPath, const std::string& entryName)
{
    if (!m_zip)
        return false;
    zip_fileinfo info{};
    get_file_date(folderPath, &info.tmz_date);
    auto* archive = static_cast<::zipFile>(m_zip);
    const std::string name = entryName + "/";
    if (zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 0, 0) !=
        ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(archive, "", 0) == ZIP_OK;
    const bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    return written && closed;
}

bool CNplWrapZip::zipFolder(const std::string& folderPath, zipFolderMode mode, const std::string& baseName,
                            const NplZipFilter& filter)
{
    std::vector<std::string> names;
    if (!NplFile_EnumFilesInFolder(folderPath, names, mode == 1))
        return false;
    // With an empty baseName this stays false until an item is added, so a folder that yields
    // nothing reports false. Subfolders are passed a non-empty baseName and turn true with their
    // own folder entry, which lets the walk continue past an empty one.
    bool result = false;
    if (!baseName.empty()) {
        if (!zipEmptyFolder(folderPath, baseName))
            return false;
        result = true;
    }
    for (const std::string& name : names) {
        // Descending into "." would never end, and ".." would climb out of the tree.
        if (name == "." || name == "..")
            continue;
        const std::string fullPath = NplFile_AddPathComponent(folderPath, name);
        struct stat status;
        // lstat describes a link itself. stat would describe its target, and the link would then
        // pass the tests below as a file or folder.
        if (::lstat(fullPath.c_str(), &status) != 0)
            continue;  // gone since it was listed
        if (S_ISDIR(status.st_mode)) {
            if (mode != 1)
                continue;
            // Refusing a folder leaves out everything below it, since the walk does not enter it.
            if (filter && !filter(fullPath, true))
                continue;
            // The entry path grows by one component per level: "a.txt" in "sub" under the base
            // "photos" is stored as "photos/sub/a.txt".
            result = zipFolder(fullPath, 1, NplFile_AddPathComponent(baseName, name), filter);
        } else if (S_ISREG(status.st_mode)) {
            if (filter && !filter(fullPath, false))
                continue;
            result = zipFile(fullPath, baseName);
        } else {
            // A link could pull in files from outside the tree; other kinds have no content.
            NPL_INF("left out of the archive (not a file or folder): %s", fullPath.c_str());
            continue;
        }
        // The first failure ends the walk at every level; entries already written stay in the
        // archive.
        if (!result)
            break;
    }
    return result;
}
