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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NPL_DBG_MODULE("NVTSLaunchAgentManager");

namespace fs = std::filesystem;

namespace {

// The desktop's autostart entry (XDG Autostart): a desktop entry in $XDG_CONFIG_HOME/autostart that
// the session starts at login, here the program without its window. It stays visible in the
// desktop's list of startup programs, where the user can see and switch it off. TryExec makes the
// desktop skip the entry once the program is gone (the package removed); the icon is the
// installed application icon's name.
constexpr char kTemplate[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Version=1.4\n"
    "Name=__name__\n"
    "Comment=Opens __name__ at login without its window\n"
    "Icon=com.norvane.Tessaro\n"
    "TryExec=__program__\n"
    "Exec=__executable__ --run-in-background\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";

// The entry's mode, whatever the process's umask: the desktop reads it, nobody else writes it.
constexpr mode_t kEntryMode = 0644;
// Folders made on the way (the autostart folder, and the configuration folder when missing), as
// the desktop's base-directory rules ask: only this user may add to them.
constexpr mode_t kFolderMode = 0700;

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

// Makes the folder and its missing parents with kFolderMode (never wider, whatever the umask).
bool CreateFolders(const fs::path& folder, std::error_code& error)
{
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            error.assign(errno, std::generic_category());
            return false;
        }
    }
    if (!fs::is_directory(folder, error)) {
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

// Writes content to a new file beside path with kEntryMode and renames it over path, so the
// desktop never reads a half-written entry; false with errno set on failure.
bool WriteFileReplacing(const std::string& path, const std::string& content)
{
    const fs::path target(path);
    std::string scratch = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0)
        return false;
    int error = ::fchmod(fd, kEntryMode) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < content.size();) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        if (count > 0)
            done += size_t(count);
        else if (count == 0 || errno != EINTR)
            error = count == 0 ? EIO : errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(scratch.c_str(), path.c_str()) != 0)
        error = errno;
    if (error == 0)
        return true;
    ::unlink(scratch.c_str());
    errno = error;
    return false;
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
    if (!CreateFolders(folder, error))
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
    const std::string program = ExecutablePath(bundle);
    std::string content = kTemplate;
    ReplaceAll(content, "__name__", EntryValue(name));
    ReplaceAll(content, "__program__", EntryValue(program));
    ReplaceAll(content, "__executable__", ExecArgument(program));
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
    if (!WriteFileReplacing(path, content))
        NPL_ERR("Could not write launchagent to file %s: %s", path.c_str(), std::strerror(errno));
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
