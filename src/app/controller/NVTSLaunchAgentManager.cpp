#include "app/controller/NVTSLaunchAgentManager.h"

#include "app/NVTSPreInitHandler.h"
#include "appkit/NSBundle.h"
#include "appkit/NSProcessInfo.h"
#include "portable-core/log/DebugPrint.h"

#include <QStandardPaths>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

NPL_DBG_MODULE("NVTSLaunchAgentManager");

namespace fs = std::filesystem;

namespace {

// The desktop's autostart entry (XDG Autostart): a desktop entry in $XDG_CONFIG_HOME/autostart that
// the session starts at login, here the program without its window. It stays visible in the
// desktop's list of startup programs, where the user can see and switch it off.
constexpr char kTemplate[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Version=1.4\n"
    "Name=__name__\n"
    "Comment=Opens __name__ at login without its window\n"
    "Exec=__executable__ --run-in-background\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";

// A value of the string type: backslashes and control characters escaped.
std::string EntryValue(const std::string& text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// One argument of an Exec line: quoted, with the characters special inside quotes escaped and
// "%" doubled (field codes), then escaped as a string value.
std::string ExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return EntryValue(quoted + "\"");
}

// The program the bundle starts: its executable in the bundle's folder.
std::string ExecutablePath(const std::shared_ptr<NSBundle>& bundle)
{
    std::string name = bundle->objectForInfoDictionaryKey("CFBundleExecutable");
    if (name.empty()) {
        std::error_code error;
        name = fs::read_symlink("/proc/self/exe", error).filename().string();
    }
    return bundle->bundlePath() + "/" + name;
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

bool ExistsAtPath(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

std::shared_ptr<NSBundle> NVTSLaunchAgentManager::validatedMainBundle()
{
    auto bundle = NSBundle::mainBundle();
    if (bundle->bundleIdentifier().empty())
        NPL_ERR("Need identifier in bundle");
    assert(!bundle->bundleIdentifier().empty() && "Need identifier in bundle");
    return bundle;
}

std::string NVTSLaunchAgentManager::launchAgentsFolderForBundle(bool create)
{
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/autostart";
    if (!create)
        return folder;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            NPL_ERR("File exists at path %s", folder.c_str());
        return folder;
    }
    if (!fs::create_directories(folder, error) && error)
        NPL_ERR("Could not create directory at %s: %s", folder.c_str(), error.message().c_str());
    return folder;
}

std::string NVTSLaunchAgentManager::launchAgentFilePathForBundle(const std::shared_ptr<NSBundle>& bundle, bool create)
{
    return launchAgentsFolderForBundle(create) + "/" + bundle->bundleIdentifier() + ".desktop";
}

std::string NVTSLaunchAgentManager::launchAgentFileContentForBundle(const std::shared_ptr<NSBundle>& bundle)
{
    std::string name = bundle->objectForInfoDictionaryKey("CFBundleName");
    if (name.empty())
        name = "Tessaro";
    std::string content = kTemplate;
    ReplaceAll(content, "__name__", EntryValue(name));
    ReplaceAll(content, "__executable__", ExecArgument(ExecutablePath(bundle)));
    return content;
}

std::optional<std::string> NVTSLaunchAgentManager::existingLaunchAgentFileContentForBundle(
    const std::shared_ptr<NSBundle>& bundle)
{
    const std::string path = launchAgentFilePathForBundle(bundle, false);
    if (!ExistsAtPath(path))
        return std::nullopt;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        NPL_ERR("Directory exists at path %s", path.c_str());
        return std::nullopt;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        NPL_ERR("Could not read file at %s: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        NPL_ERR("Could not read file at %s: %s", path.c_str(), "read error");
        return std::nullopt;
    }
    return content;
}

void NVTSLaunchAgentManager::installLaunchAgent()
{
    const auto bundle = validatedMainBundle();
    const std::string content = launchAgentFileContentForBundle(bundle);
    if (existingLaunchAgentFileContentForBundle(bundle) == content)
        return;
    const std::string path = launchAgentFilePathForBundle(bundle, true);
    NPL_INF("Will install launch agent at path %s", path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        NPL_ERR("Could not write launchagent to file %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !written)
        NPL_ERR("Could not write launchagent to file %s: %s", path.c_str(), std::strerror(written ? errno : savedErrno));
}

void NVTSLaunchAgentManager::uninstallLaunchAgent()
{
    const std::string path = launchAgentFilePathForBundle(validatedMainBundle(), false);
    if (!ExistsAtPath(path))
        return;
    NPL_INF("Will remove launch agent at path %s", path.c_str());
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        NPL_ERR("Could not remove launch agent from %s: %s", path.c_str(), error.message().c_str());
}

void NVTSLaunchAgentManager::validateInstalled(bool installed)
{
    if (installed)
        installLaunchAgent();
    else
        uninstallLaunchAgent();
}

bool NVTSLaunchAgentManager::launchAgentInstallationValid()
{
    const auto bundle = validatedMainBundle();
    return existingLaunchAgentFileContentForBundle(bundle) == launchAgentFileContentForBundle(bundle);
}

bool NVTSLaunchAgentManager::isLaunchAgentInstalled()
{
    return ExistsAtPath(launchAgentFilePathForBundle(validatedMainBundle(), false));
}

void NVTSLaunchAgentManager::getProcessArguments(bool& startHidden, bool& useStagingUpdateServer, bool& isRestarting,
                                                 std::string& localUpdateFeed)
{
    NSProcessInfo* info = NSProcessInfo::processInfo();
    readLaunchOptions(info != nullptr ? info->arguments() : std::vector<std::string>{}, startHidden,
                      useStagingUpdateServer, isRestarting, localUpdateFeed);
}

void NVTSLaunchAgentManager::readLaunchOptions(const std::vector<std::string>& arguments, bool& startHidden,
                                               bool& useStagingUpdateServer, bool& isRestarting,
                                               std::string& localUpdateFeed)
{
    localUpdateFeed.clear();
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--run-in-background")
            startHidden = true;
        else if (argument == "-use_staging_server_for_update")
            useStagingUpdateServer = true;
        else if (argument == NVTSPreInitHandler::sArg_is_restarting)
            isRestarting = true;
        else if (argument == "-localUpdateFeed" && i + 1 < arguments.size()) {
            std::error_code error;
            if (fs::exists(arguments[i + 1], error))
                localUpdateFeed = arguments[i + 1];
        }
    }
}
