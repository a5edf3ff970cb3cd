/*
 * Carries an update from the feed to the system's installer: fetch the feed, compare versions,
 * show the offer, download the signed package, check it and open the installer inside. One
 * downloader serves both the feed and the package, so one transfer runs at a time and the task
 * name decides which half of the cycle continues. mUpdateInfo links the steps: a check fills it,
 * and the dialog and its buttons work from it. Results leave through updateStatus, tagged with the
 * type of the latest check. Downloaded files live in a private folder that is removed on dismissal
 * or failure but kept once the installer has been opened.
 */
#include "qt-core/Components/NVQTSWUpdateManager.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTCodesignHelper.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTPublicSecrets.h"
#include "qt-core/Components/NVQTSWUpdateDialog.h"
#include "qt-core/Components/NVQTSWUpdateDownloader.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemUtility.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVersionNumber>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

NPL_DBG_MODULE("NVQTSWUpdateManager");

namespace {
const char* const kUpdateTask = "Update File";
const char* const kInstallerTask = "SW File";
// Download folders: "Tessaro-update-<process id>-XXXXXX" in the temporary folder.
const char* const kFolderPrefix = "Tessaro-update-";

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it exists
// but belongs to another user, so it counts as running. The test for a positive number matters
// because kill treats 0 and negative values as process groups.
bool processRunning(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

bool isHttps(const QUrl& url) { return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty(); }

// The Debian package an update installs: the product identifier inside the signed data.
const char* const kPackageName = "tessaro";

// A plain dotted number ("3.1.4"): digits and dots only, nothing before or after. It names a
// file and is compared as a version.
bool isPlainVersion(const QString& version) {
    // One to eight parts of one to nine digits, so the largest part, 999999999, still fits an int.
    // "3.1.4" matches; "v3", "3.1.4-1" and "../3" do not, which keeps path separators out of the
    // file names built from a version. \z also refuses a trailing newline, which $ would let
    // through.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{1,9}(\\.[0-9]{1,9}){0,7}\\z"));
    return pattern.match(version).hasMatch();
}

// The product and version of the Debian package in file, read by dpkg-deb; false when it is
// not such a package.
bool readPackageFields(const QString& file, QString& package, QString& version) {
    // With explicit folders given, the search does not look at PATH, so a program of the same name
    // elsewhere is not picked up.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"), {"/usr/bin", "/bin"});
    if (tool.isEmpty()) {
        NVQT_LOG("dpkg-deb is missing: the installer's version cannot be read");
        return false;
    }
    QProcess process;
    // Warnings on the error channel stay out of the output parsed below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The arguments go to the program as a list, without a shell, so spaces or quotes in the path
    // need no escaping. Asked for two fields, dpkg-deb prefixes each value with its field name,
    // which the loop below relies on.
    process.start(tool, {"--field", file, "Package", "Version"});
    // Blocks the caller for up to 30 seconds. A tool that does not start, times out, crashes or
    // exits with an error gives false; the kill and the short wait end a process that is still
    // running before its QProcess is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    package.clear();
    version.clear();
    // Both prefixes are nine characters long, so mid(9) leaves the bare value: "Version: 3.1.4"
    // gives "3.1.4".
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Package: ")) package = QString::fromUtf8(line.mid(9));
        else if (line.startsWith("Version: ")) version = QString::fromUtf8(line.mid(9));
    }
    return !package.isEmpty() && !version.isEmpty();
}

// A missing key and a value of another type both give an empty string, so a number where text
// belongs is treated like an absent entry.
QString stringMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
}  // namespace

NVQTSWUpdateManager::NVQTSWUpdateManager(QObject* parent) : QObject(parent) {
    mDownloader = new NVQTSWUpdateDownloader(this);
    mBackgroundTimer = new QTimer(this);
    mDelayedCheckTimer = new QTimer(this);
    // The delayed check fires once; the background timer keeps repeating.
    mDelayedCheckTimer->setSingleShot(true);
    NVQTSafeConnect::SafeConnect(mDownloader, &NVQTSWUpdateDownloader::fileDownloaded, this,
                                 &NVQTSWUpdateManager::onFileDownloaded);
    NVQTSafeConnect::SafeConnect(mDownloader, &NVQTSWUpdateDownloader::fileDownloadFailed, this,
                                 &NVQTSWUpdateManager::onFileDownloadFailed);
}

NVQTSWUpdateManager::~NVQTSWUpdateManager() {
    mDownloader->blockSignals(true);  // nothing is reported to a half-destroyed manager
    dismiss();
}

// --- checks -------------------------------------------------------------------------------

void NVQTSWUpdateManager::onCheckForUpdate(NVQTSWUpdateManager::CheckType inSoftwareCheckType) {
    const QUrl url = downloadUpdateURL();
    NVQT_LOG("Check for update %d: %s", int(inSoftwareCheckType), qPrintable(url.toString()));
    // Kept until the next check: it selects the feed section in parseUpdateFile and tags the later
    // statuses, including those of an install.
    mCheckType = inSoftwareCheckType;
    removeStaleDownloadFolders();
    // The local-file exception covers the feed alone; parseUpdateFile still demands https for the
    // addresses written in it.
    if (!isHttps(url) && !url.isLocalFile()) {
        // The feed decides what gets installed: it is only fetched over https, or read from a
        // local file the user named at launch.
        NVQT_LOG("Refusing a feed address that is not https");
        mDownloader->stopDownload();
        emit updateStatus(mCheckType, CheckFailed, QVariant());
        dismiss();
        return;
    }
    mDownloader->startDownload(kUpdateTask, url);
}

// Malformed JSON throws, while a well-formed feed without a usable section, version or download
// address returns an empty UpdateInfo. checkIfUpdateAvailable turns both into CheckFailed.
NVQTSWUpdateManager::UpdateInfo NVQTSWUpdateManager::parseUpdateFile(const QByteArray& data) {
    // Every type other than Manual reads the "Automatic" section.
    const char* section = mCheckType == Manual ? "Manual" : "Automatic";
    // The text ends at the first NUL byte, so padding after the closing brace does not make the
    // parser fail.
    const qsizetype nul = data.indexOf('\0');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(nul >= 0 ? data.left(nul) : data, &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    UpdateInfo info;
    const QJsonValue sectionValue = document.object().value(QLatin1String(section));
    if (!sectionValue.isObject()) return info;
    const QJsonObject object = sectionValue.toObject();
    info.version = stringMember(object, "Version");
    info.downloadURL = stringMember(object, "downloadURL");
    const QJsonValue notes = object.value(QLatin1String("ReleaseNotes"));
    if (notes.isObject()) {
        const QJsonObject byLanguage = notes.toObject();
        const QString language = QString::fromStdString(NVQTApplicationInformation::GetApplicationLanguage());
        // The application's language comes first, then English: with "de" set and only "en" in the
        // feed, the English address is used. Notes found under neither key stay empty and the
        // offer goes on without them.
        if (!language.isEmpty()) info.releaseNotes = stringMember(byLanguage, language.toUtf8().constData());
        if (info.releaseNotes.isEmpty()) info.releaseNotes = stringMember(byLanguage, "en");
    }
    // The version names a file and is compared; addresses must be https. Anything else makes
    // the feed unusable (a release-notes address is merely dropped).
    if (!isPlainVersion(info.version)) return {};
    // StrictMode reports a malformed address as invalid instead of repairing it, so isHttps
    // refuses it.
    if (!info.downloadURL.isEmpty() && !isHttps(QUrl(info.downloadURL, QUrl::StrictMode))) return {};
    if (!info.releaseNotes.isEmpty() && !isHttps(QUrl(info.releaseNotes, QUrl::StrictMode))) info.releaseNotes.clear();
    return info;
}

void NVQTSWUpdateManager::checkIfUpdateAvailable(const QByteArray& data) {
    mInstallerTaskName.clear();
    // Reset before parsing, so that a bad feed leaves no older offer behind: showDialog then has
    // nothing to show, and an Install click in a dialog still open fails its version check,
    // because an empty version is never newer.
    mUpdateInfo = UpdateInfo();
    UpdateInfo info;
    try {
        info = parseUpdateFile(data);
    } catch (...) {
        NVQT_LOG("Parsing software update threw an exception!");
        emit updateStatus(mCheckType, CheckFailed, QVariant());
        return;
    }
    if (info.isEmpty()) {
        NVQT_LOG("Can't find valid data in downloaded file!");
        emit updateStatus(mCheckType, CheckFailed, QVariant());
        return;
    }
    // Stored before the steps below, since removeInstaller and configureDialog read the member
    // rather than the local copy. It is stored even when the version is not newer, so holding an
    // UpdateInfo does not mean that there is something to offer.
    mUpdateInfo = info;
    const UpdateState state = shouldUpdate(info.version);
    if (state == UpdateAvailable) {
        NVQT_LOG("There is an update available");
        removeInstaller();
    } else {
        NVQT_LOG("No update available");
    }
    if (mDialog && state != UpdateAvailable) {
        // The feed no longer offers anything newer: "Install Update" would install this version.
        NVQT_LOG("Closing the update offer: no newer version is offered");
        dismiss();
    } else if (mDialog && !mDialog->isDownloading()) {
        // An open offer shows what the newer feed offers.
        configureDialog();
        mDialog->updateControls();
    }
    // Emitted last, when the dialog and mUpdateInfo agree with the new feed, so a receiver may
    // call showDialog from its slot. A version the user skipped is still reported as available
    // here.
    emit updateStatus(mCheckType, state, info.version);
}

// Compares part by part as numbers: 3.10.0 is newer than 3.9.2, although it sorts lower as text.
// Equal versions count as no update. A skipped version is a separate question, answered by
// shouldSkipVersion.
NVQTSWUpdateManager::UpdateState NVQTSWUpdateManager::shouldUpdate(const QString& version) const {
    const QVersionNumber installed = QVersionNumber::fromString(
        QString::fromStdString(NVQTApplicationInformation::GetApplicationVersionString(true)));
    const QVersionNumber remote = QVersionNumber::fromString(version);
    NVQT_LOG("current SW Ver: %s, remote SW Ver: %s", qPrintable(installed.toString()), qPrintable(remote.toString()));
    return QVersionNumber::compare(remote, installed) <= 0 ? NoUpdateAvailable : UpdateAvailable;
}

bool NVQTSWUpdateManager::shouldSkipVersion(const QString& version) const {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (!preferences) return false;
    const QString skipped = QString::fromStdString(preferences->GetSkipVersion());
    // Without this test an unset preference would equal any version text that does not parse,
    // since both become the null version number.
    if (skipped.isEmpty()) return false;
    return QVersionNumber::compare(QVersionNumber::fromString(skipped), QVersionNumber::fromString(version)) == 0;
}

// An absent address gives an empty QUrl, which the callers test before they load anything.
QUrl NVQTSWUpdateManager::releaseNotesURL(const QString& releaseNotes) const {
    return QUrl(releaseNotes, QUrl::TolerantMode);
}

// --- dialog -------------------------------------------------------------------------------

NVQTSWUpdateDialog* NVQTSWUpdateManager::CreateUpdateDialog(QWidget* parent) { return new NVQTSWUpdateDialog(parent); }

// Brings a dialog that is already open up to date with mUpdateInfo; prepareDialog does the same
// for a new one. The labels change only with the updateControls call that follows in
// checkIfUpdateAvailable.
void NVQTSWUpdateManager::configureDialog() {
    if (!mDialog) return;
    mDialog->setUpdateVersion(mUpdateInfo.version);
    const QUrl notes = releaseNotesURL(mUpdateInfo.releaseNotes);
    if (!notes.isEmpty()) mDialog->loadReleaseNotes(notes);
}

void NVQTSWUpdateManager::prepareDialog() {
    if (mDialog) return;
    // activeWindow is null when none of the application's windows is active; the dialog then has
    // no parent, and closeOffer deletes it in either case.
    mDialog = CreateUpdateDialog(QApplication::activeWindow());
    mDialog->setUpdateVersion(mUpdateInfo.version);
    mDialog->setDownloading(false);
    const QUrl notes = releaseNotesURL(mUpdateInfo.releaseNotes);
    if (!notes.isEmpty()) mDialog->loadReleaseNotes(notes);
    // Progress goes straight from the downloader to the dialog. The signal covers feed transfers
    // too, so the task name it carries is what tells them apart.
    NVQTSafeConnect::SafeConnect(mDownloader, &NVQTSWUpdateDownloader::currentDownloadProgress, mDialog,
                                 &NVQTSWUpdateDialog::onDownloadProgress);
    NVQTSafeConnect::SafeConnect(mDialog, &NVQTSWUpdateDialog::buttonClicked, this,
                                 [this](NVQTSWUpdateDialog::ButtonType button) { onDialogButtonClicked(int(button)); });
}

// An open dialog is only raised, so repeated calls never stack a second one. A new dialog needs a
// filled mUpdateInfo with a version newer than the running one.
void NVQTSWUpdateManager::showDialog() {
    if (mDialog) {
        NVQTSystemUtility::BringWindowToFront(mDialog, false);
        return;
    }
    if (mUpdateInfo.isEmpty()) {
        NVQT_LOG("Cannot create NVQTUpdateDialog from empty 'UpdateInfo'");
        return;
    }
    // Needed because checkIfUpdateAvailable also keeps the feed's data when its version is equal
    // or older.
    if (shouldUpdate(mUpdateInfo.version) != UpdateAvailable) {
        NVQT_LOG("Not offering version %s: it is not newer than this one", qPrintable(mUpdateInfo.version));
        return;
    }
    prepareDialog();
    NVQTSystemUtility::BringWindowToFront(mDialog, false);
}

void NVQTSWUpdateManager::onDialogButtonClicked(int inButtonType) {
    switch (inButtonType) {
        case NVQTSWUpdateDialog::SkipButton: {
            NVQT_LOG("User skipped software update.");
            if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
                preferences->SetSkipVersion(mUpdateInfo.version.toStdString());
            emit updateStatus(mCheckType, VersionSkipped, mUpdateInfo.version);
            dismiss();
            break;
        }
        case NVQTSWUpdateDialog::InstallButton:
            if (shouldUpdate(mUpdateInfo.version) != UpdateAvailable) {
                // Never a downgrade, whatever the open offer shows.
                NVQT_LOG("Refusing to install version %s: it is not newer than this one",
                         qPrintable(mUpdateInfo.version));
                failInstall();
                break;
            }
            NVQT_LOG("User started software update.");
            if (shouldSkipVersion(mUpdateInfo.version)) {
                // Asked for by name (a manual check offers a skipped version too): no longer skipped.
                NVQT_LOG("Version %s was skipped before; the user installs it now", qPrintable(mUpdateInfo.version));
                // Clearing the entry is required, not just tidy: verifiedInstaller refuses a
                // skipped version, so the install would otherwise fail after the whole download.
                if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance()) preferences->SetSkipVersion("");
            }
            // The installer must carry exactly the version the dialog offered.
            mInstallingVersion = mUpdateInfo.version;
            mInstallerTaskName = kInstallerTask;
            if (mDialog) mDialog->setDownloading(true);
            // parseUpdateFile accepted a non-empty address only as https, and the downloader
            // follows no redirect down to http.
            mDownloader->startDownload(mInstallerTaskName, QUrl(mUpdateInfo.downloadURL));
            break;
        case NVQTSWUpdateDialog::CloseButton:
        case NVQTSWUpdateDialog::CancelButton:
            NVQT_LOG("User canceled software update.");
            dismiss();
            break;
        default:
            break;
    }
}

// Ends the offer and deletes its files. It can be entered a second time from within itself:
// stopping a running transfer reports a failure, and onFileDownloadFailed calls dismiss again. The
// inner call finds no running reply and does the whole clean-up; the outer one then finds the
// dialog pointer and the folder name already cleared.
void NVQTSWUpdateManager::dismiss() {
    closeOffer();
    removeDownloadFolder();
}

void NVQTSWUpdateManager::closeOffer() {
    mDownloader->stopDownload();
    // Tested after stopDownload, not before, because the failure reported during the abort may
    // already have released the dialog.
    if (mDialog) {
        // Deleted later rather than at once: a button click leads here from inside the dialog's
        // own signal, and the dialog must outlive that call.
        mDialog->deleteLater();
        mDialog = nullptr;
    }
}

void NVQTSWUpdateManager::removeDownloadFolder() {
    // A handed-over installer stays for the installer; a later run's check removes it.
    if (mPrivateFolder.isEmpty() || mHandedOver) return;
    if (!QDir(mPrivateFolder).removeRecursively())
        NVQT_LOG("Failed to remove download folder: %s", qPrintable(mPrivateFolder));
    // Cleared even when the removal failed, so the next download gets a new folder. What is left
    // behind carries this process's number and can be removed by a check that runs after this
    // process has ended.
    mPrivateFolder.clear();
}

void NVQTSWUpdateManager::removeStaleDownloadFolders() const {
    const QDir temp(QDir::tempPath());
    // Matches by name only; the tests in the loop decide what may really be deleted.
    const QStringList names = temp.entryList({QString::fromLatin1(kFolderPrefix) + "*"},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        const QString path = temp.filePath(name);
        if (path == mPrivateFolder) continue;
        // Only real folders of this user; a running process's folder is still in use.
        struct stat info{};
        // lstat looks at the entry itself, so a symbolic link with a matching name is skipped
        // instead of leading the removal into its target.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        // "Tessaro-update-4711-a1B2c3" loses its prefix and becomes "4711-a1B2c3"; the part before
        // the first dash, "4711", is the process that made the folder.
        const QString owner = name.mid(int(qstrlen(kFolderPrefix))).section('-', 0, 0);
        bool numeric = false;
        const qint64 pid = owner.toLongLong(&numeric);
        // A name without a number in that place cannot be tied to a running process and is
        // removed. If the number has since been given to another process, the folder stays until a
        // later check.
        if (numeric && processRunning(pid)) continue;
        if (QDir(path).removeRecursively()) {
            NVQT_LOG("Removed stale download folder: %s", qPrintable(path));
        } else {
            NVQT_LOG("Failed to remove stale download folder: %s", qPrintable(path));
        }
    }
}

// --- installer ----------------------------------------------------------------------------

QString NVQTSWUpdateManager::localDownloadPath(const QString& version) const {
    // The folder is made on the first call and remembered, so this query has a side effect and
    // later calls return paths in the same folder. A caller that wants no folder created tests
    // mPrivateFolder first, as removeInstaller does.
    if (mPrivateFolder.isEmpty()) {
        // mkdtemp makes the folder exclusively, mode 0700: nobody else can place or swap the file.
        QByteArray pattern = QFile::encodeName(QString("%1/%2%3-XXXXXX")
                                                   .arg(QDir::tempPath(), QLatin1String(kFolderPrefix))
                                                   .arg(QCoreApplication::applicationPid()));
        // mkdtemp replaces the six X in the buffer itself, so pattern holds the real name
        // afterwards. On failure the empty path makes saveFileTo return false.
        if (!mkdtemp(pattern.data())) return {};
        mPrivateFolder = QFile::decodeName(pattern);
    }
    // For version 3.1.4 the file is "Tessaro_3.1.4.pkg". The version has passed isPlainVersion and
    // so cannot lead out of the folder.
    return mPrivateFolder + "/" + QString("Tessaro").replace(' ', '_') + "_" + version + ".pkg";
}

bool NVQTSWUpdateManager::saveFileTo(const QString& path, const QByteArray& data) const {
    NVQT_LOG("saveFilePath: %s", qPrintable(path));
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and mode 0600 gives a new
    // file to its owner alone. An empty path takes the same failure branch as a failed open.
    const int fd = path.isEmpty() ? -1 : ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        NVQT_LOG("Unable to open update file.");
        return false;
    }
    qsizetype written = 0;
    while (written < data.size()) {
        // write may take fewer bytes than asked, so the loop continues where it stopped. An error
        // ends it early, and the size comparison at the end turns that into false.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n <= 0) break;
        written += n;
    }
    // close can be the first call to report a failed write, so its result counts as well. After a
    // failure the partial file stays; the callers' clean-up removes it with the folder.
    const bool closed = ::close(fd) == 0;
    return closed && written == data.size();
}

QString NVQTSWUpdateManager::payloadPath(const QString& version, const QByteArray& payload) const {
    // Named for its type, so that the system picks the handler that installs it.
    const QString suffix = QMimeDatabase().mimeTypeForData(payload).preferredSuffix();
    if (mPrivateFolder.isEmpty()) return {};
    // The suffix comes from the content, not from the feed: a Debian package of version 3.1.4
    // becomes "Tessaro_3.1.4.deb". Content of unknown type may leave the name without a suffix.
    return mPrivateFolder + "/" + QString("Tessaro").replace(' ', '_') + "_" + version +
           (suffix.isEmpty() ? QString() : "." + suffix);
}

QString NVQTSWUpdateManager::verifiedInstaller(const QByteArray& payload) const {
    // The signed package names the version it installs: it must be this program's package of
    // exactly the version offered, so that a genuine but other installer (an older one, a newer
    // one with a known fault, the version the user skipped) served for the offer is refused.
    const QString unchecked = mPrivateFolder.isEmpty() ? QString() : mPrivateFolder + "/installer";
    QString package, version;
    // dpkg-deb reads from disk, so the payload is first written under a neutral name and gets its
    // final one only after the checks have passed.
    if (!saveFileTo(unchecked, payload) || !readPackageFields(unchecked, package, version)) {
        NVQT_LOG("Error: the update carries no installer whose version can be read.");
        return {};
    }
    // A Debian version with an epoch or revision, such as "1:3.1.4-1", is not a plain version and
    // is refused here.
    if (package != QLatin1String(kPackageName) || !isPlainVersion(version)) {
        // The texts come from the package, so the log takes at most 64 characters of each.
        NVQT_LOG("Error: the update installs %s %s, not this program.", qPrintable(package.left(64)),
                 qPrintable(version.left(64)));
        return {};
    }
    // Compared as text, stricter than the numeric comparison: a package saying "3.1.0" is refused
    // for an offer of "3.1".
    if (version != mInstallingVersion) {
        NVQT_LOG("Refusing to install version %s: the update offered %s", qPrintable(version),
                 qPrintable(mInstallingVersion));
        return {};
    }
    // Asked again although the click already passed these tests, because the skip preference can
    // change while the download runs.
    if (shouldUpdate(version) != UpdateAvailable || shouldSkipVersion(version)) {
        NVQT_LOG("Refusing to install version %s: it is not newer than this one or was skipped", qPrintable(version));
        return {};
    }
    const QString installer = payloadPath(version, payload);
    // QFile::rename does not replace an existing file, so a leftover under this name would make it
    // fail.
    if (!installer.isEmpty()) QFile::remove(installer);  // an earlier attempt's, in this private folder
    if (installer.isEmpty() || !QFile::rename(unchecked, installer)) {
        NVQT_LOG("Error: saveFileTo() failed.");
        return {};
    }
    return installer;
}

// Deletes the signed package of the version in mUpdateInfo, so the member must be set before the
// call. Other files in the folder stay.
void NVQTSWUpdateManager::removeInstaller() {
    if (mPrivateFolder.isEmpty()) return;  // nothing downloaded yet: no folder to make
    const QString path = localDownloadPath(mUpdateInfo.version);
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    if (QFile::remove(path)) {
        NVQT_LOG("Removed downloaded file: %s", qPrintable(path));
    } else {
        NVQT_LOG("Failed to remove downloaded file: %s", qPrintable(path));
    }
}

bool NVQTSWUpdateManager::verifyLocalFile(const QString& path) const {
    QByteArray payload;
    return extractVerifiedPayload(path, payload);
}

// Yields the installer carried by the signed package. The signature must verify, the package must
// match the built-in identity and the content must not be empty; payload is written after all
// three, so it keeps its old value on failure.
bool NVQTSWUpdateManager::extractVerifiedPayload(const QString& path, QByteArray& payload) const {
    const std::vector<unsigned char> app = NVQTPublicSecrets::GetAppCSPubModulus();
    const std::vector<unsigned char> pkg = NVQTPublicSecrets::GetPKGCSPubModulus();
    NVQTCodesignHelper helper(QByteArray(reinterpret_cast<const char*>(app.data()), qsizetype(app.size())),
                              QByteArray(reinterpret_cast<const char*>(pkg.data()), qsizetype(pkg.size())),
                              QString::fromUtf8(NVQTPublicSecrets::GetSigningIdentity().c_str()));
    const std::string file = path.toUtf8().toStdString();
    QByteArray content;
    if (!helper.verifyPkgSignature(file, NVQTPublicSecrets::GetSigningRoot(), &content) ||
        !helper.matchPkgToHardcode(file) || content.isEmpty())
        return false;
    payload = content;
    return true;
}

// True means that the desktop accepted the request to open the file, not that the installation has
// finished or succeeded.
bool NVQTSWUpdateManager::executeLocalFile(const QString& path) const {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// For failures that can occur while the offer is still open: dismiss closes it along with the
// files. Once handleInstallerDownloaded has closed the offer itself, it removes just the folder.
void NVQTSWUpdateManager::failInstall() {
    emit updateStatus(mCheckType, InstallFailed, QVariant());
    dismiss();
}

// Saves the package, closes the offer, extracts the verified payload, checks its name and version,
// then opens it. Every failure reports InstallFailed and removes the folder, so a new attempt
// starts from nothing.
void NVQTSWUpdateManager::handleInstallerDownloaded(const QByteArray& data) {
    const QString path = localDownloadPath(mUpdateInfo.version);
    if (!saveFileTo(path, data)) {
        NVQT_LOG("Error: saveFileTo() failed.");
        failInstall();
        return;
    }
    if (!QFileInfo::exists(path)) {
        NVQT_LOG("Error: the software update file doesn't exist.");
        failInstall();
        return;
    }
    // closeOffer rather than dismiss, which would also delete the file just saved.
    closeOffer();  // the files stay until the installer has them or the install failed
    QByteArray payload;
    if (!extractVerifiedPayload(path, payload)) {
        removeDownloadFolder();
        emit updateStatus(mCheckType, InstallFailed, QVariant());
        return;
    }
    // The signed container is only the envelope: the system is handed the installer it carries.
    QFile::remove(path);
    const QString installer = verifiedInstaller(payload);
    if (installer.isEmpty()) {
        removeDownloadFolder();
        emit updateStatus(mCheckType, InstallFailed, QVariant());
        return;
    }
    const bool opened = executeLocalFile(installer);
    NVQT_LOG("Opening %s returned %d", qPrintable(installer), opened ? 1 : 0);
    if (opened) {
        // Set before the signal: a receiver that quits the program leads to the destructor, whose
        // dismiss would otherwise delete the installer while the system is using it.
        mHandedOver = true;
        NVQT_LOG("Quitting application for software update.");
        // This only announces the quit; ending the program is left to the receiver.
        emit updateStatus(mCheckType, QuittingToInstall, QVariant());
    } else {
        removeDownloadFolder();
        emit updateStatus(mCheckType, InstallFailed, QVariant());
    }
}

// --- downloads ----------------------------------------------------------------------------

void NVQTSWUpdateManager::onFileDownloaded(QString taskName, QByteArray fileBuf) {
    if (taskName == QLatin1String(kUpdateTask)) {
        checkIfUpdateAvailable(fileBuf);
    } else if (taskName == QLatin1String(kInstallerTask)) {
        handleInstallerDownloaded(fileBuf);
    } else {
        NVQT_LOG("Error: unknown task name: %s", qPrintable(taskName));
    }
}

// Also reached when the user cancels a running download, since the abort completes as an error;
// the status is then InstallFailed with the code of OperationCanceledError. Failures found outside
// the network carry an empty QVariant instead of a code.
void NVQTSWUpdateManager::onFileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError) {
    if (taskName == QLatin1String(kUpdateTask)) {
        emit updateStatus(mCheckType, CheckFailed, int(inError));
    } else if (taskName == QLatin1String(kInstallerTask)) {
        emit updateStatus(mCheckType, InstallFailed, int(inError));
    } else {
        NVQT_LOG("Download failed for unknown task %s", qPrintable(taskName));
    }
    // A failed feed check closes an open offer too, not just a failed installer download.
    dismiss();
}

void NVQTSWUpdateManager::onNetworkConfigurationChanged() { mDownloader->resetCaches(); }

// --- timed checks -------------------------------------------------------------------------

void NVQTSWUpdateManager::scheduleBackgroundCheck(int minutes) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // While the timer runs, a second call is ignored even if it names another interval;
    // stopBackroundCheck must come first to change it. A missing preference object does not block
    // the schedule.
    if (mBackgroundTimer->isActive() || (preferences && preferences->IsBackgroundCheckForUpdatesDisabled())) return;
    // Stopping the timer leaves its connection in place. Without this line, a stop and a new
    // schedule would run two checks at each timeout.
    mBackgroundTimer->disconnect(this);
    NVQTSafeConnect::SafeConnect(mBackgroundTimer, &QTimer::timeout, this, [this] { onCheckForUpdate(Background); });
    // The first check comes after one full interval, not at once: 60 minutes give 3600000 ms. The
    // product must fit an int, which allows at most 35791 minutes, a little under 25 days.
    mBackgroundTimer->start(minutes * 60000);
    NVQT_LOG("Background check for updates scheduled every %d min", minutes);
}

void NVQTSWUpdateManager::stopBackroundCheck() {
    if (!mBackgroundTimer->isActive()) return;
    mBackgroundTimer->stop();
    NVQT_LOG("Background check for update disabled");
}

void NVQTSWUpdateManager::scheduleDelayedCheck(CheckType checkType, int seconds) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // The preference against background checks blocks the delayed check for every type, Manual
    // included.
    if (mDelayedCheckTimer->isActive() || (preferences && preferences->IsBackgroundCheckForUpdatesDisabled())) return;
    // The check type is fixed inside the connected lambda, so the old connection has to go.
    // Otherwise a Manual check that was stopped and then scheduled again as Background would run
    // as both.
    mDelayedCheckTimer->disconnect(this);
    NVQTSafeConnect::SafeConnect(mDelayedCheckTimer, &QTimer::timeout, this,
                                 [this, checkType] { onCheckForUpdate(checkType); });
    mDelayedCheckTimer->start(seconds * 1000);
}

void NVQTSWUpdateManager::stopDelayedCheck() {
    if (mDelayedCheckTimer->isActive()) mDelayedCheckTimer->stop();
}
