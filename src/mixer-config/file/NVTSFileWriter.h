// Writes texts to files: directly, or by safely replacing a file so that the target always
// holds either its complete old or its complete new content.
// Threads: any; keeps no state. Callers serialise writes of one file (the GUI thread).
#pragma once

#include <string>

using NVAVUTF8String = std::string;

class NVTSFileWriter {
public:
    // Writes content to path, replacing what was there.
    static bool WriteFile(const NVAVUTF8String& path, const NVAVUTF8String& content, NVAVUTF8String& errorText);

    // Replaces the file at path: the content goes to path + ".tmp" (created exclusively, links
    // not followed) and is flushed to disk; with keepBackup the old content is kept in
    // path + ".bak" (hard link, or a copy); then the temporary file is renamed over the
    // target and the folder flushed. The target is never deleted or missing at any moment.
    static bool OverwriteFile(const NVAVUTF8String& path, const NVAVUTF8String& content, bool keepBackup,
                              NVAVUTF8String& errorText);
};

// Formats like printf, logs the text at error level and stores it in errorText.
void FormatAndLogError(NVAVUTF8String& errorText, const char* format, ...) __attribute__((format(printf, 2, 3)));
