// Writes a zip archive from files and folder trees over minizip: deflated entries with
// local-time dates, ZIP64 for files above 4 GiB, optional progress reports.
//
// Threads: one thread at a time per object; separate objects are independent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using zipMode = int;              // 0 create, 1 append after a file's content, 2 add to an archive
using zipCompressionLevel = int;  // -1 zlib's default, 0 to 9
using zipFolderMode = int;        // 1 descends into subfolders

// (file name, bytes done, total bytes)
using NplZipProgressCallback = std::function<void(const std::string&, uint64_t, uint64_t)>;
// (full path, is folder) -> keep the item
using NplZipFilter = std::function<bool(const std::string&, bool)>;

class CNplWrapZip {
public:
    // Opens the archive; a failed open makes every later add return false.
    CNplWrapZip(const std::string& archivePath, zipMode mode = 0, zipCompressionLevel level = -1,
                NplZipProgressCallback progress = {});
    // Writes the central directory: the archive is complete only after this.
    ~CNplWrapZip();
    CNplWrapZip(const CNplWrapZip&) = delete;
    CNplWrapZip& operator=(const CNplWrapZip&) = delete;

    // Adds one file as entryFolder/name. False when the file can't be read to its end or
    // any write fails.
    bool zipFile(const std::string& filePath, const std::string& entryFolder);
    // Adds a folder's files (and with mode 1 its subfolders) under baseName. Symbolic
    // links, devices, pipes and sockets are left out: only the tree's own files go in.
    bool zipFolder(const std::string& folderPath, zipFolderMode mode, const std::string& baseName,
                   const NplZipFilter& filter = {});
    // Adds the folder entry entryName + "/".
    bool zipEmptyFolder(const std::string& folderPath, const std::string& entryName);

    bool isOpen() const { return m_zip != nullptr; }

private:
    zipCompressionLevel m_level;
    NplZipProgressCallback m_progress;
    void* m_zip;
};
