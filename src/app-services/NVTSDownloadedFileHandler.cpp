#include "app-services/NVTSDownloadedFileHandler.h"

#include "appkit/NSWorkspace.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/zip/CNplWrapUnzip.h"

#include <QDir>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

NPL_DBG_MODULE("NVTSDownloadedFileHandler");

const char* getCharArrayFromBool(bool value)
{
    return value ? "true" : "false";
}

namespace {

bool isFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode);
}

// Removes whatever sits at the path without following a link.
bool removeItem(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return isFolder(status) ? NplFile_DeleteFolder(path) : ::unlink(path.c_str()) == 0;
}

// Puts the finished copy in place of the destination in one step: renamed into an empty place,
// or exchanged with what is there, which is then removed.
bool swapIn(const std::string& copy, const std::string& destination, bool exists)
{
    if (!exists)
        return ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0;
    if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
        if (!removeItem(copy))
            NPL_INF("CopyItem : the replaced item stays at %s", copy.c_str());
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without exchange: the old item steps aside and comes back on failure.
    const std::string aside = copy + ".old";
    if (std::rename(destination.c_str(), aside.c_str()) != 0)
        return false;
    if (std::rename(copy.c_str(), destination.c_str()) != 0) {
        std::rename(aside.c_str(), destination.c_str());
        return false;
    }
    removeItem(aside);
    return true;
}

std::string temporarySibling(const std::string& folder, const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    return NplFile_AddPathComponent(folder, "." + name.substr(0, 200) + ".part-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(counter.fetch_add(1)));
}

std::string userDataFolder()
{
    const auto folders = NplStandardFolders::Search(NplStandardFolders::kApplicationSupportDirectory,
                                                    NplStandardFolders::kUserDomain);
    return folders.empty() ? std::string() : folders.front();
}

}  // namespace

bool NVTSDownloadedFileHandler::CopyItemToFolder(const std::string& source, const std::string& destinationFolder,
                                                 bool replace, bool keep, unsigned long)
{
    const std::string name = NplFile_GetFileName(source);
    const std::string destination = NplFile_AddPathComponent(destinationFolder, name);
    NPL_INF("CopyItem : Source Path = %s", source.c_str());
    NPL_INF("CopyItem : Destination Path = %s", destination.c_str());

    struct stat existing;
    const bool exists = ::lstat(destination.c_str(), &existing) == 0;
    if (exists && !replace && !keep) {
        NPL_INF("CopyItem : Already exists : success = false");
        return false;
    }
    NPL_INF("CopyItem : No Windows or no need to request admin rights");
    if (!NplFile_FolderExists(destinationFolder) && !NplFile_CreateFolder(destinationFolder, true)) {
        NPL_INF("CopyItem : Could not create destination folder");
        return false;
    }

    struct stat status;
    bool success = false;
    if (::lstat(source.c_str(), &status) == 0 && (isFolder(status) || S_ISREG(status.st_mode))) {
        const std::string copy = temporarySibling(destinationFolder, name);
        success = isFolder(status) ? NplFile_CopyFolder(source, copy) : NplFile_Copy(source, copy);
        success = success && swapIn(copy, destination, exists);
        if (!success)
            removeItem(copy);
    }
    NPL_INF("CopyItem : success = %s", getCharArrayFromBool(success));
    return success;
}

bool NVTSDownloadedFileHandler::CopyItemToPath(const std::string& source, const std::string& destinationPath,
                                               bool replace, bool keep, unsigned long number)
{
    const std::string newName = NplFile_GetFileName(destinationPath);
    const std::string targetFolder = NplFile_GetFolderPath(destinationPath);
    const std::string renamed = NplFile_AddPathComponent(NplFile_GetFolderPath(source), newName);
    if (renamed != source)
        NplFile_Rename(source, renamed, true);
    return CopyItemToFolder(renamed, targetFolder, replace, keep, number);
}

bool NVTSDownloadedFileHandler::UnzipAllFilesFromArchive(const std::string& archivePath,
                                                         const std::string& destinationFolder)
{
    CNplWrapUnzip unzip(archivePath);
    const bool success = unzip.isOpen() && unzip.unzipAll(destinationFolder);
    if (!success)
        NPL_INF("Unzip of %s failed", archivePath.c_str());
    return success;
}

int NVTSDownloadedFileHandler::ProcessItem(const std::string& path, ItemInfo& info,
                                           const ItemExtension2HandlerMap& handlers)
{
    NPL_INF("Searching for item handler (by file extension) for: %s", path.c_str());
    const std::string key =
        QString::fromUtf8(NplFile_GetExtension(path).c_str()).toLower().toUtf8().toStdString();
    const auto it = handlers.find(key);
    if (it == handlers.end()) {
        NPL_INF("Found no handler");
        return -1;
    }
    NPL_INF("Found handler");
    if (!it->second)
        return -1;
    return it->second(path, info);
}

int NVTSDownloadedFileHandler::ProcessUnzippedItem(const std::string& folder, ItemInfo& info,
                                                   const ItemExtension2HandlerMap& handlers)
{
    std::vector<std::string> names;
    NplFile_EnumFilesInFolder(folder, names, true);
    bool any = false;
    int result = -1;
    for (const auto& name : names) {
        if (name == "." || name == "..")
            continue;
        const int itemResult = ProcessItem(NplFile_AddPathComponent(folder, name), info, handlers);
        if (!any || itemResult != 0)
            result = itemResult;
        any = true;
    }
    return result;
}

std::string NVTSDownloadedFileHandler::MoveFileToIndividualFolder(const std::string& filePath)
{
    std::string folder;
    for (unsigned n = 1;; ++n) {
        folder = filePath + "_" + std::to_string(n) + ".dir";
        if (!NplFile_ItemExists(folder) && !NplFile_PathIsSymbolicLink(folder.c_str()))
            break;
    }
    const std::string moved = NplFile_AddPathComponent(folder, NplFile_GetFileName(filePath));
    NplFile_Rename(filePath, moved, true);
    return moved;
}

std::string NVTSDownloadedFileHandler::GetAudioUnitPath()
{
    return NplFile_AddPathComponent(NplFile_AddPathComponent(NplFile_AddPathComponent(userDataFolder(), "Audio"),
                                                             "Plug-Ins"),
                                    "Components");
}

std::string NVTSDownloadedFileHandler::GetAudioPresetPath()
{
    return NplFile_AddPathComponent(NplFile_AddPathComponent(userDataFolder(), "Audio"), "Presets");
}

bool NVTSDownloadedFileHandler::OpenFile(const std::string& path)
{
    return NSWorkspace::sharedWorkspace().openFile(path);
}

std::string NVTSDownloadedFileHandler::ResolveTildeForUserFolder(const std::string& path)
{
    if (path.empty() || path.front() != '~')
        return path;
    return NplFile_AddPathComponent(QDir::homePath().toUtf8().toStdString(), path.substr(1));
}
