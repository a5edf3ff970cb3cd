// The two download enumerations shared by the history, the file downloader and the download
// widgets, their names in "history.json", and the icon name of a file type.
//
// Threads: any (pure functions).
#pragma once

#include <QString>

namespace NVBZDownloadCommon {

enum SupportedFileTypes : int {
    Unknown = 0,
    Plugin = 1,
    Profile = 2,
    IconPack = 3,
    SoundEffect = 4,
    Vst = 5,
    Preset = 6,
};

enum DownloadStatus : int {
    Init = 0,
    Downloading = 1,
    Aborted = 2,
    Completed = 3,
    Failed = 4,
};

// Aborted, Completed and Failed end a download; Init and Downloading do not.
inline bool isFinished(DownloadStatus status)
{
    return status >= Aborted;
}

// The names written to the history file. A value outside the table writes the first name;
// a name outside the table reads as the first value (Unknown, Init).
const char* fileTypeName(SupportedFileTypes type);
const char* statusName(DownloadStatus status);
SupportedFileTypes fileTypeFromName(const std::string& name);
DownloadStatus statusFromName(const std::string& name);

// The icon name of the type ("plugin", ..., "unknown" for Unknown and any other value).
QString fileTypeIconResource(SupportedFileTypes type);

}  // namespace NVBZDownloadCommon
