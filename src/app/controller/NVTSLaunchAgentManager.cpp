#include "app/controller/NVTSLaunchAgentManager.h"

#include "app/NVTSPreInitHandler.h"
#include "appkit/NSBundle.h"
#include "appkit/NSProcessInfo.h"
#include "portable-core/log/DebugPrint.h"

#include <QStandardPaths>
#include <QString>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

NPL_DBG_MODULE("NVTSLaunchAgentManager");

namespace fs = std::filesystem;

namespace {

constexpr char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>KeepAlive</key>\n"
    "\t<dict>\n"
    "\t\t<key>SuccessfulExit</key>\n"
    "\t\t<false/>\n"
    "\t</dict>\n"
    "\t<key>Label</key>\n"
    "\t<string>__bundle_id__</string>\n"
    "\t<key>ProgramArguments</key>\n"
    "\t<array>\n"
    "\t\t<string>/usr/bin/open</string>\n"
    "\t\t<string>__bundle_path__</string>\n"
    "\t\t<string>--args</string>\n"
    "\t\t<string>--run-in-background</string>\n"
    "\t</array>\n"
    "\t<key>RunAtLoad</key>\n"
    "\t<true/>\n"
    "</dict>\n"
    "</plist>\n";
static_assert(sizeof kTemplate - 1 == 528);

std::string XmlEscaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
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
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
        "/Norvane/Tessaro/LaunchAgents";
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
    return launchAgentsFolderForBundle(create) + "/" + bundle->bundleIdentifier() + ".plist";
}

std::string NVTSLaunchAgentManager::launchAgentFileContentForBundle(const std::shared_ptr<NSBundle>& bundle)
{
    std::string content = kTemplate;
    ReplaceAll(content, "__bundle_id__", XmlEscaped(bundle->bundleIdentifier()));
    ReplaceAll(content, "__bundle_path__", XmlEscaped(bundle->bundlePath()));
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
