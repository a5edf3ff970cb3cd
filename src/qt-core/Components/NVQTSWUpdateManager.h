// Runs a desktop application's software update: the feed, the offer, the installer's download,
// its signature check and its opening. Every outcome is one updateStatus. Abstract: the
// application supplies the feed address. Threads: GUI thread only (slots, timers, downloads).
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class QTemporaryDir;
class QTimer;
class QWidget;
class NVQTSWUpdateDialog;
class NVQTSWUpdateDownloader;

class NVQTSWUpdateManager : public QObject {
    Q_OBJECT
public:
    enum CheckType { Manual = 0, Background = 1, Startup = 2 };
    enum UpdateState {
        UpdateAvailable = 0,
        NoUpdateAvailable = 1,
        CheckFailed = 3,
        InstallFailed = 4,
        VersionSkipped = 5,
        QuittingToInstall = 6,
    };
    struct UpdateInfo {
        QString version;
        QString downloadURL;
        QString releaseNotes;
        bool isEmpty() const { return version.isEmpty(); }
    };

    explicit NVQTSWUpdateManager(QObject* parent);
    ~NVQTSWUpdateManager() override;

    void scheduleDelayedCheck(CheckType checkType, int seconds);
    void stopDelayedCheck();
    void scheduleBackgroundCheck(int minutes);
    void stopBackroundCheck();
    void showDialog();
    void dismiss();
    void configureDialog();

    NVQTSWUpdateDialog* dialog() const { return mDialog; }
    NVQTSWUpdateDownloader* downloader() const { return mDownloader; }
    const UpdateInfo& updateInfo() const { return mUpdateInfo; }
    QTimer* backgroundTimer() const { return mBackgroundTimer; }
    QTimer* delayedCheckTimer() const { return mDelayedCheckTimer; }

    virtual NVQTSWUpdateDialog* CreateUpdateDialog(QWidget* parent);
    // In a private folder of this manager (mode 0700, made exclusively); empty when it cannot be made.
    virtual QString localDownloadPath(const QString& version) const;
    virtual QUrl downloadUpdateURL() const = 0;
    virtual QUrl releaseNotesURL(const QString& releaseNotes) const;
    virtual UpdateState shouldUpdate(const QString& version) const;
    virtual bool shouldSkipVersion(const QString& version) const;
    virtual bool verifyLocalFile(const QString& path) const;
    // The package check of verifyLocalFile; on success the signed payload (the installer that
    // the package carries) is handed back.
    virtual bool extractVerifiedPayload(const QString& path, QByteArray& payload) const;
    // May throw on text that is not JSON.
    virtual UpdateInfo parseUpdateFile(const QByteArray& data);

signals:
    void updateStatus(NVQTSWUpdateManager::CheckType inSoftwareCheckType,
                      NVQTSWUpdateManager::UpdateState inUpdateState, QVariant inExtraInfo);

public slots:
    void onCheckForUpdate(NVQTSWUpdateManager::CheckType inSoftwareCheckType);
    void onNetworkConfigurationChanged();

private slots:
    void onFileDownloaded(QString taskName, QByteArray fileBuf);
    void onFileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError);
    void onDialogButtonClicked(int inButtonType);

    // Earlier runs' download folders in the temporary folder (this user's, not this process's):
    // an installer handed over is left for the installer and goes at a later check.
    void removeStaleDownloadFolders() const;

protected:
    // Hands the verified installer to the system's handler; whether that succeeded.
    virtual bool executeLocalFile(const QString& path) const;

private:
    void checkIfUpdateAvailable(const QByteArray& data);
    void handleInstallerDownloaded(const QByteArray& data);
    void prepareDialog();
    bool saveFileTo(const QString& path, const QByteArray& data) const;
    void removeInstaller();
    void failInstall();
    // Closes the offer. Its download folder goes with it, unless an installer was handed over.
    void closeOffer();
    void removeDownloadFolder();
    QString payloadPath(const QString& version, const QByteArray& payload) const;
    // The verified payload saved for the system, when it is a Debian package of this program
    // whose own version is exactly the one offered for installation (newer than the running one,
    // not skipped); empty (and logged) otherwise.
    QString verifiedInstaller(const QByteArray& payload) const;

    NVQTSWUpdateDownloader* mDownloader = nullptr;
    NVQTSWUpdateDialog* mDialog = nullptr;
    QTimer* mBackgroundTimer = nullptr;
    QTimer* mDelayedCheckTimer = nullptr;
    UpdateInfo mUpdateInfo;
    QString mInstallerTaskName;
    QString mInstallingVersion;  // the offer's version when "Install Update" was pressed
    CheckType mCheckType = Manual;
    mutable QString mPrivateFolder;
    bool mHandedOver = false;
};
