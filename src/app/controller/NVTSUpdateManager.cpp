/*
 * Decides where the update feed is read from, when checks run and which results reach the user, on
 * top of a base class that reports each outcome through updateStatus. The constructor connects
 * that signal to onUpdateStatus before it schedules checks. A found version passes
 * shouldNotifyUser before the dialog shows, while the other outcomes end in a message box, a quit
 * signal or silence. The process-wide instance and the full-screen query are plain globals without
 * a lock, so callers must stay on one thread.
 */
#include "app/controller/NVTSUpdateManager.h"

#include "app/NVTSTranslation.h"
#include "app/views/NVTSUpdateDialog.h"
#include "app/controller/NVTSPreferences.h"
#include "appkit/NSProcessInfo.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLinkRedirector.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTProcessInformation.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

NPL_DBG_MODULE("NVTSUpdateManager");

// Filled in downloadUpdateURL: %1 is the host, %2 the platform segment, %3 kUpdateVersion.
const char* const NVTSUpdateManager::kUpdateURL = "https://%1/%2/ts-update/%3/app-version-check.json.php";
const char* const NVTSUpdateManager::kUpdateHost = "updates.norvane-systems.com";
const char* const NVTSUpdateManager::kUpdateStagingHost = "staging-updates.norvane-systems.com";
const char* const NVTSUpdateManager::kUpdateVersion = "migration_to_TS3";
const char* const NVTSUpdateManager::kCheckForUpdatesLink = "pl_check_for_updates";

namespace {

// The two intervals differ in unit: 300 seconds is five minutes after start-up, 1440 minutes is
// one day.
constexpr int kDelayedCheckSeconds = 300;
constexpr int kBackgroundCheckMinutes = 1440;

// The feed's platform segment names this platform's builds; the setting may name another.
const char* const kFeedPlatform = "linux";
const char* const kFeedPlatformPreference = "update_feed_platform";

NVTSUpdateManager* gInstance = nullptr;
std::function<bool()> gFullScreenQuery;

using NVTSTranslation::Tr;

// The setting's value when it is one plain path segment, else the built-in one.
QString FeedPlatform() {
    // Without a preferences object the built-in platform is used, the same as when the setting is
    // absent.
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const QString platform =
        QString::fromStdString(preferences ? preferences->GetString(kFeedPlatformPreference, kFeedPlatform) : kFeedPlatform);
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // "." and ".." match the pattern but would change the URL's path, so they are refused by name.
    // An empty value fails the pattern because it needs at least one character.
    if (!segment.match(platform).hasMatch() || platform == QLatin1String(".") || platform == QLatin1String("..")) {
        NPL_WRN("%s is not a path segment; the feed uses \"%s\"", kFeedPlatformPreference, kFeedPlatform);
        return QString::fromLatin1(kFeedPlatform);
    }
    return platform;
}

bool FrontMostIsFullScreen() {
    return gFullScreenQuery ? gFullScreenQuery() : NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen();
}

// An update for a major version above 2 needs macOS 15.
bool SystemTooOldForMajor(int major) {
    // Major 3 on system 14 gives true, on system 15 false; major 2 is false on either. If the
    // system version cannot be read, the update counts as suitable.
    if (major <= 2) return false;
    NSProcessInfo* info = NSProcessInfo::processInfo();
    return info != nullptr && info->operatingSystemVersion().majorVersion < 15;
}

}  // namespace

NVTSUpdateManager::NVTSUpdateManager(QObject* parent) : NVQTSWUpdateManager(parent) {
    NVQTSafeConnect::SafeConnect(this, &NVQTSWUpdateManager::updateStatus, this, &NVTSUpdateManager::onUpdateStatus);
    NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    // Test mode schedules neither check; missing preferences count as normal running.
    if (preferences == nullptr || !preferences->isInTestMode()) {
        scheduleDelayedCheck(Startup, kDelayedCheckSeconds);
        scheduleBackgroundCheck(kBackgroundCheckMinutes);
    }
}

NVTSUpdateManager::~NVTSUpdateManager() {
    // Clears the pointer only when it refers to this object, so destroying another manager leaves
    // the registered one in place and GetInstance never returns this one after its end.
    if (gInstance == this) gInstance = nullptr;
}

NVTSUpdateManager* NVTSUpdateManager::GetInstance() {
    // The pointer is set only once the constructor has returned, so nothing the constructor runs
    // may call GetInstance: it would construct again without end.
    if (gInstance == nullptr) gInstance = new NVTSUpdateManager(nullptr);
    return gInstance;
}

// Replaces the pointer without deleting the former manager. After nullptr the next GetInstance
// creates a new one.
void NVTSUpdateManager::SetInstance(NVTSUpdateManager* manager) { gInstance = manager; }

// An empty function brings back the platform's own full-screen test.
void NVTSUpdateManager::SetFullScreenQuery(std::function<bool()> query) { gFullScreenQuery = std::move(query); }

NVQTSWUpdateDialog* NVTSUpdateManager::CreateUpdateDialog(QWidget* parent) { return new NVTSUpdateDialog(parent); }

QString NVTSUpdateManager::localDownloadPath(const QString& version) const {
    // The base's private folder (made exclusively, 0700) holds Tessaro_<version>.pkg; the shared
    // temporary folder would let another user place or swap the package.
    return NVQTSWUpdateManager::localDownloadPath(version);
}

QUrl NVTSUpdateManager::downloadUpdateURL() const {
    // A local feed wins over both hosts and ignores the platform setting.
    if (!mLocalFeedPath.isEmpty()) return QUrl::fromLocalFile(mLocalFeedPath);
    const QString host = QLatin1String(mUseStagingServer ? kUpdateStagingHost : kUpdateHost);
    return QUrl(QString::fromLatin1(kUpdateURL).arg(host, FeedPlatform(), QLatin1String(kUpdateVersion)));
}

NVQTSWUpdateManager::UpdateInfo NVTSUpdateManager::parseUpdateFile(const QByteArray& data) {
    UpdateInfo info = NVQTSWUpdateManager::parseUpdateFile(data);
    // Depends on the staging flag alone, so download addresses from a local feed are rewritten
    // too. Addresses that do not contain the production host stay as they are.
    if (mUseStagingServer)
        info.downloadURL.replace(QLatin1String(kUpdateHost), QLatin1String(kUpdateStagingHost), Qt::CaseSensitive);
    return info;
}

bool NVTSUpdateManager::shouldNotifyUser(CheckType checkType, const QString& version) const {
    const QStringList parts = version.split('.');
    bool ok = false;
    int major = parts.value(0).toInt(&ok, 10);
    // "3.1.0" gives 3; a version that does not start with a number counts as major 0 and so passes
    // the system test.
    if (!ok) major = 0;
    if (SystemTooOldForMajor(major)) return false;
    // A check the user asked for ignores skipped versions and full-screen programs, but not the
    // system test above.
    if (checkType != Manual && (shouldSkipVersion(version) || FrontMostIsFullScreen())) return false;
    return true;
}

// The meaning of inExtraInfo depends on the state: a version string for the first two cases, a
// number for the failures.
void NVTSUpdateManager::onUpdateStatus(NVQTSWUpdateManager::CheckType inSoftwareCheckType,
                                       NVQTSWUpdateManager::UpdateState inUpdateState, QVariant inExtraInfo) {
    switch (inUpdateState) {
    case UpdateAvailable:
        if (shouldNotifyUser(inSoftwareCheckType, inExtraInfo.toString())) showDialog();
        break;
    case NoUpdateAvailable:
        if (inSoftwareCheckType != Manual) break;
        runMessageBox(Tr("You're up to date!"),
                      Tr("Tessaro %1 is the latest version.")
                          .arg(QString::fromStdString(NVQTApplicationInformation::GetDisplayApplicationVersionString(
                              inExtraInfo.toString().toStdString()))),
                      Tr("OK"), QString());
        break;
    case CheckFailed:
    case InstallFailed:
        // Scheduled checks fail silently, and code 5 stays silent even after a manual check.
        if (inSoftwareCheckType != Manual || inExtraInfo.toInt() == 5) break;
        if (runMessageBox(Tr("Update Error!"),
                          Tr("An error occurred while retrieving update information.\nPlease try again later."),
                          Tr("Open Website"), Tr("Cancel")) == 1)
            openRedirectorLink(QLatin1String(kCheckForUpdatesLink));
        break;
    case QuittingToInstall:
        NPL_DBG("Quitting application for software update.");
        // Only emits the signal; ending the program is left to whatever is connected to it.
        emit quit();
        break;
    default:
        break;
    }
}

int NVTSUpdateManager::runMessageBox(const QString& headline, const QString& description, const QString& acceptTitle,
                                     const QString& rejectTitle) {
    return NVQTMessageBox::RunModalMessageBox(QApplication::activeWindow(), headline, description, QString(),
                                              acceptTitle, rejectTitle, false, QStringLiteral("logo"));
}

void NVTSUpdateManager::openRedirectorLink(const QString& key) { NVQTLinkRedirector::OpenRedirectorLink(key); }
