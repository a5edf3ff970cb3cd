// File operations that install a downloaded store item: safe unpacking of zip archives,
// dispatch of each item to the handler of its file extension, copies into the destination
// folders that replace what is there atomically, a folder of its own for a file, opening with
// the desktop's launcher, and the user's plug-in and preset folders.
//
// On this platform the user's "Library/Audio/Plug-Ins/Components" and "Library/Audio/Presets"
// are "Audio/Plug-Ins/Components" and "Audio/Presets" under the XDG data home.
//
// Threads: any one thread at a time per path (the GUI thread in the program); every operation
// blocks until done except OpenFile, which starts the launcher and returns.
#pragma once

#include <functional>
#include <map>
#include <string>

// What the handlers learn of the item being installed.
struct ItemInfo {
    std::string destination;
    std::string name;
    std::string assetName;
    std::string version;
};

// Lower-case extension with its dot (".component") to the handler of such items; a handler
// returns 0 for success and a code of the caller's choosing otherwise.
using ItemHandler = std::function<int(const std::string& path, ItemInfo& info)>;
using ItemExtension2HandlerMap = std::map<std::string, ItemHandler>;

const char* getCharArrayFromBool(bool value);

class NVTSDownloadedFileHandler {
public:
    NVTSDownloadedFileHandler() = delete;

    // Copies the file or folder into the folder under its own name. An existing item is kept
    // (false) unless replace or keep is set; then the copy is made beside it and swapped in,
    // so a failed copy leaves the old item as it was. The number is not used here.
    static bool CopyItemToFolder(const std::string& source, const std::string& destinationFolder, bool replace,
                                 bool keep, unsigned long unused);
    // Renames the source within its folder to the destination's file name, then copies it into
    // the destination's folder as above.
    static bool CopyItemToPath(const std::string& source, const std::string& destinationPath, bool replace, bool keep,
                               unsigned long unused);
    // Extracts every entry below the folder with the core's safe extraction: names with "..",
    // absolute names and link entries are refused, nothing is written outside, and the bytes
    // are capped. False at the first refused or failed entry.
    static bool UnzipAllFilesFromArchive(const std::string& archivePath, const std::string& destinationFolder);
    // Runs ProcessItem on every top-level entry of the folder: -1 for an empty or unreadable
    // folder, else the last non-zero result (0 when all succeeded).
    static int ProcessUnzippedItem(const std::string& folder, ItemInfo& info, const ItemExtension2HandlerMap& handlers);
    // The result of the handler of the path's lower-cased extension, or -1 when none runs.
    static int ProcessItem(const std::string& path, ItemInfo& info, const ItemExtension2HandlerMap& handlers);
    // Moves the file into the first free "<path>_<n>.dir" folder; returns its new path.
    static std::string MoveFileToIndividualFolder(const std::string& filePath);
    static std::string GetAudioUnitPath();
    static std::string GetAudioPresetPath();
    // Hands the path to the desktop's launcher; true when it was started.
    static bool OpenFile(const std::string& path);
    // A leading "~" becomes the home folder; any other path is returned unchanged.
    static std::string ResolveTildeForUserFolder(const std::string& path);
};
