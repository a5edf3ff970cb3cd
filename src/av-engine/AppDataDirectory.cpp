#include "av-engine/AppDataDirectory.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/log/DebugPrint.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
NPL_DBG_MODULE("NVAVEngineSettings");

const char* const kCompanyShortName = "Norvane";

// Creates the folder when missing: its parents as the portable core does, the folder itself
// readable only by the user.
void createFolder(const std::string& path)
{
    if (NplFile_FolderExists(path))
        return;
    const std::string parent = NplFile_GetFolderPath(path);
    if (!parent.empty() && !NplFile_FolderExists(parent))
        NplFile_CreateFolder(parent, true);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        NPL_ERR("Could not create folder %s: %s", path.c_str(), std::strerror(errno));
}
}  // namespace

// Empty until the application sets them at start-up.
NVAVUTF8String PRODUCT_NAME_SHORT;
NVAVUTF8String PRODUCT_NAME_LONG;
NVAVUTF8String PRODUCT_NAME_COMPACT;

NVAVUTF8String NVAVGetAppDataDirectory(bool create)
{
    const auto folders =
        NplStandardFolders::Search(NplStandardFolders::kApplicationSupportDirectory, NplStandardFolders::kUserDomain);
    if (folders.empty() || folders.front().empty() || folders.front()[0] != '/' || PRODUCT_NAME_LONG.empty()) {
        NPL_ERR("No home folder known: the application-data folder is not available");
        return "";
    }
    std::string path = folders.front();
    if (create)
        createFolder(path);
    path = NplFile_AddPathComponent(path, kCompanyShortName);
    if (create)
        createFolder(path);
    path = NplFile_AddPathComponent(path, PRODUCT_NAME_LONG);
    if (create)
        createFolder(path);
    return path;
}
