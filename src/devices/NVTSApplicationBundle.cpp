/*
 * Builds two kinds of path: a resource's place in the main bundle, looked up by stem and type, and
 * a product folder under the local domain's application support directory. Without a main bundle
 * or a support directory the answer is an empty string.
 */
#include "devices/NVTSApplicationBundle.h"

#include "appkit/NSBundle.h"
#include "av-engine/NVAVEngineSettings.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"

std::string NVTSApplicationBundle::PathForBundleResource(const std::string& name, const std::string& type)
{
    std::string resource = name;
    std::string resourceType = type;
    if (resourceType.empty()) {
        const std::string extension = NplFile_GetExtension(name);
        if (!extension.empty()) {
            // The extension comes with its dot: Panel.png gives .png, so the type is png and the
            // stem keeps 9 - 4 = 5 characters, Panel.
            resourceType = extension.substr(1);
            resource = name.substr(0, name.size() - extension.size());
        }
    }
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->pathForResource(resource, resourceType) : std::string();
}

std::string NVTSApplicationBundle::PathForBundleResource(const std::string& name)
{
    return PathForBundleResource(name, std::string());
}

std::string NVTSApplicationBundle::SystemApplicationSupportFolder()
{
    const auto folders = NplStandardFolders::Search(NplStandardFolders::kApplicationSupportDirectory,
                                                    NplStandardFolders::kLocalDomain);
    if (folders.empty() || folders.front().empty())
        return {};
    std::string folder = folders.front();
    // A leading tilde gives way to the home folder, so ~/Library becomes that folder plus
    // /Library. Index 0 exists because an empty path has returned above.
    if (folder[0] == '~')
        folder = NplStandardFolders::HomeFolder() + folder.substr(1);
    folder = NplFile_AddPathComponent(folder, NVAVEngineSettings::GetCompanyName(true));
    return NplFile_AddPathComponent(folder, NVAVEngineSettings::GetProductName(false));
}
