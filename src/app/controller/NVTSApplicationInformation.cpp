/*
 * Stateless helpers that reach the platform through the NSBundle and NSWorkspace wrappers. One
 * reads a text from the main bundle; the other two turn a local path into a file URL and hand it
 * to the shared workspace. A failed open ends in a logged warning, and the caller gets no result.
 */
#include "app/controller/NVTSApplicationInformation.h"

#include "appkit/NSBundle.h"
#include "appkit/NSWorkspace.h"
#include "portable-core/log/DebugPrint.h"

#include <QUrl>

NPL_DBG_MODULE("NVTSApplicationInformation");

namespace {
const char* const kSoundPreferencePane = "/System/Library/PreferencePanes/Sound.prefPane";
}

std::string NVTSApplicationInformation::GetApplicationCopyrightString()
{
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->objectForInfoDictionaryKey("NSHumanReadableCopyright") : std::string();
}

void NVTSApplicationInformation::LaunchSoundPreferencePanes()
{
    NPL_INF("opening the system sound settings");
    // As a file URL: the workspace's launcher gets the request even where no such pane exists.
    const QUrl url = QUrl::fromLocalFile(QString::fromLatin1(kSoundPreferencePane));
    if (!NSWorkspace::sharedWorkspace().openURL(url.toString(QUrl::FullyEncoded).toStdString()))
        NPL_WRN("the system sound settings could not be opened");
}

void NVTSApplicationInformation::OpenFileAtPath(const std::string& path)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (!NSWorkspace::sharedWorkspace().openURL(url.toString(QUrl::FullyEncoded).toStdString()))
        NPL_WRN("could not open \"%s\"", path.c_str());
}
