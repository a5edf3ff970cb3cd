// Lists and extracts a zip archive over minizip.
//
// Extraction never writes outside the destination folder: entry names with "..", absolute
// names, link entries and names that reach the file system through a symbolic link are
// refused; an
// entry whose data fails its checksum or can't be read to its end fails; a file is
// written beside its final name and renamed over it only when complete, so a failed entry
// leaves what was there before; and the bytes extracted by one object are capped.
//
// Threads: one thread at a time per object; separate objects are independent.
#pragma once

#include "portable-core/zip/CNplWrapZip.h"

#include <cstdint>
#include <string>
#include <vector>

using unzipOptions = int;  // bit 0: one path separator for the whole archive

class CNplWrapUnzip {
public:
    static constexpr uint64_t kDefaultExtractionLimit = uint64_t{4} << 30;

    // Opens the archive; a failed open makes every later call fail or list nothing.
    CNplWrapUnzip(const std::string& archivePath, NplZipProgressCallback progress = {}, unzipOptions options = 0);
    ~CNplWrapUnzip();
    CNplWrapUnzip(const CNplWrapUnzip&) = delete;
    CNplWrapUnzip& operator=(const CNplWrapUnzip&) = delete;

    // Entry names in archive order, backslashes turned into "/" when convert is set.
    std::vector<std::string> unzipTOC(bool convertBackslashes);
    // Extracts the current entry below destination.
    bool unzipCurrentFile(const std::string& destination);
    // Extracts every entry in order, stopping at the first failure.
    bool unzipAll(const std::string& destination);
    // Extracts the entry stored exactly under entryName.
    bool unzipFile(const std::string& entryName, const std::string& destination);

    // The most bytes this object extracts in all; an entry that would pass it fails.
    void setExtractionLimit(uint64_t bytes) { m_extractionLimit = bytes; }
    bool isOpen() const { return m_unzip != nullptr; }

private:
    bool refuse(const char* why, const std::string& name);

    NplZipProgressCallback m_progress;
    void* m_unzip;
    unzipOptions m_options;
    std::string m_separator;
    uint64_t m_extractionLimit = kDefaultExtractionLimit;
    uint64_t m_extracted = 0;
};
