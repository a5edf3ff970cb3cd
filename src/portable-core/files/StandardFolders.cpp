#include "portable-core/files/StandardFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// An environment value, when set to an absolute path (the XDG rule: ignore relative ones).
std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return "";
    return value;
}

std::string underHome(const char* relative)
{
    const std::string home = NplStandardFolders::HomeFolder();
    return home.empty() ? "" : home + "/" + relative;
}

std::string firstDataDir()
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    if (dirs) {
        std::string list(dirs);
        const std::string first = list.substr(0, list.find(':'));
        if (!first.empty() && first[0] == '/')
            return first;
    }
    return "/usr/local/share";
}

std::string userFolder(int directory)
{
    using namespace NplStandardFolders;
    switch (directory) {
    case kApplicationsDirectory: return underHome("Applications");
    case kDocumentsDirectory: return underHome("Documents");
    case kDesktopDirectory: return underHome("Desktop");
    case kDownloadsDirectory: return underHome("Downloads");
    case kMoviesDirectory: return underHome("Videos");
    case kMusicDirectory: return underHome("Music");
    case kPicturesDirectory: return underHome("Pictures");
    case kCachesDirectory: {
        const std::string env = absoluteEnv("XDG_CACHE_HOME");
        return env.empty() ? underHome(".cache") : env;
    }
    case kApplicationSupportDirectory: {
        const std::string env = absoluteEnv("XDG_DATA_HOME");
        return env.empty() ? underHome(".local/share") : env;
    }
    default: return "";
    }
}

std::string localFolder(int directory)
{
    using namespace NplStandardFolders;
    switch (directory) {
    case kApplicationsDirectory: return "/opt";
    case kCachesDirectory: return "/var/cache";
    case kApplicationSupportDirectory: return firstDataDir();
    default: return "";
    }
}

std::string systemFolder(int directory)
{
    return directory == NplStandardFolders::kApplicationSupportDirectory ? "/usr/share" : "";
}

} // namespace

namespace NplStandardFolders {

std::vector<std::string> Search(int directory, int domainMask)
{
    std::vector<std::string> found;
    auto add = [&found](std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!path.empty())
            found.push_back(std::move(path));
    };
    if (domainMask & kUserDomain)
        add(userFolder(directory));
    if (domainMask & kLocalDomain)
        add(localFolder(directory));
    if (domainMask & kSystemDomain)
        add(systemFolder(directory));
    return found;
}

std::string HomeFolder()
{
    std::string home = absoluteEnv("HOME");
    if (home.empty()) {
        passwd entry{};
        passwd* result = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result &&
            result->pw_dir && result->pw_dir[0] == '/')
            home = result->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string TempFolder()
{
    std::string temp = absoluteEnv("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    if (temp.back() != '/')
        temp += '/';
    return temp;
}

} // namespace NplStandardFolders
