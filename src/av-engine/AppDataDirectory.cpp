#include "av-engine/AppDataDirectory.h"

#include "av-engine/NVAVEngineSettingsConstants.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/log/DebugPrint.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
NPL_DBG_MODULE("NVAVEngineSettings");

// Creates the folder when missing: its parents as the portable core does, the folder itself
// readable only by the user.
void createPrivateFolder(const std::string& path)
{
    if (NplFile_FolderExists(path))
        return;
    const std::string parent = NplFile_GetFolderPath(path);
    if (!parent.empty() && !NplFile_FolderExists(parent))
        NplFile_CreateFolder(parent, true);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        NPL_ERR("Could not create folder %s: %s", path.c_str(), std::strerror(errno));
}

// The user's standard folder of the code; "" (logged) when no absolute one is known.
std::string userFolder(int directory)
{
    const auto folders = NplStandardFolders::Search(directory, NplStandardFolders::kUserDomain);
    if (folders.empty() || folders.front().empty() || folders.front()[0] != '/') {
        NPL_ERR("No home folder known: standard folder %d is not available", directory);
        return "";
    }
    return folders.front();
}

std::string productFolderIn(int directory, bool create)
{
    if (PRODUCT_NAME_LONG.empty()) {
        NPL_ERR("The product name is not set");
        return "";
    }
    const std::string base = userFolder(directory);
    if (base.empty())
        return "";
    const std::string path = NplFile_AddPathComponent(base, PRODUCT_NAME_LONG);
    if (create && !NplFile_FolderExists(path) && !NplFile_CreateFolder(path, true))
        NPL_ERR("Could not create folder %s", path.c_str());
    return path;
}
}  // namespace

// Empty until the application sets them at start-up.
NVAVUTF8String PRODUCT_NAME_SHORT;
NVAVUTF8String PRODUCT_NAME_LONG;
NVAVUTF8String PRODUCT_NAME_COMPACT;

void NVAVSetProductNames(const NVAVUTF8String& shortName, const NVAVUTF8String& longName,
                         const NVAVUTF8String& compactName)
{
    PRODUCT_NAME_SHORT = shortName;
    PRODUCT_NAME_LONG = longName;
    PRODUCT_NAME_COMPACT = compactName;
}

NVAVUTF8String NVAVGetAppDataDirectory(bool create)
{
    if (PRODUCT_NAME_LONG.empty()) {
        NPL_ERR("The product name is not set: the application-data folder is not available");
        return "";
    }
    std::string path = userFolder(NplStandardFolders::kApplicationSupportDirectory);
    if (path.empty())
        return "";
    if (create)
        createPrivateFolder(path);
    path = NplFile_AddPathComponent(path, kNVAVCompanyNameShort);
    if (create)
        createPrivateFolder(path);
    path = NplFile_AddPathComponent(path, PRODUCT_NAME_LONG);
    if (create)
        createPrivateFolder(path);
    return path;
}

NVAVUTF8String NVAVGetMovieDirectory(bool create)
{
    return productFolderIn(NplStandardFolders::kMoviesDirectory, create);
}

NVAVUTF8String NVAVGetPictureDirectory(bool create)
{
    return productFolderIn(NplStandardFolders::kPicturesDirectory, create);
}

NVAVUTF8String NVAVGetDesktopDirectory()
{
    return userFolder(NplStandardFolders::kDesktopDirectory);
}
