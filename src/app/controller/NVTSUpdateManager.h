// The program's software update: the feed address (production, staging or a local file named at
// launch), the installer's path, the product's dialog, the automatic checks and what each status
// means to the user (a dialog, a message box, quitting to install).
// Threads: GUI thread only.
#pragma once

#include "qt-core/Components/NVQTSWUpdateManager.h"

#include <functional>

class NVTSUpdateManager : public NVQTSWUpdateManager {
    Q_OBJECT
public:
    // Schedules the automatic checks unless the preference "testMode" is set.
    explicit NVTSUpdateManager(QObject* parent = nullptr);
    ~NVTSUpdateManager() override;

    // Made on first use, never destroyed.
    static NVTSUpdateManager* GetInstance();
    // Replaces the instance GetInstance answers (tests install their own; not owned).
    static void SetInstance(NVTSUpdateManager* manager);

    // Whether the front-most application covers the screen; tests replace the query (an empty
    // function restores the system's).
    static void SetFullScreenQuery(std::function<bool()> query);

    static const char* const kUpdateURL;
    static const char* const kUpdateHost;
    static const char* const kUpdateStagingHost;
    static const char* const kUpdateVersion;
    static const char* const kCheckForUpdatesLink;

    NVQTSWUpdateDialog* CreateUpdateDialog(QWidget* parent) override;
    QString localDownloadPath(const QString& version) const override;
    QUrl downloadUpdateURL() const override;
    UpdateInfo parseUpdateFile(const QByteArray& data) override;

    bool shouldNotifyUser(CheckType checkType, const QString& version) const;

    // Set by the controller from the launch arguments.
    bool mUseStagingServer = false;
    QString mLocalFeedPath;

signals:
    void quit();

public slots:
    void onUpdateStatus(NVQTSWUpdateManager::CheckType inSoftwareCheckType,
                        NVQTSWUpdateManager::UpdateState inUpdateState, QVariant inExtraInfo);

protected:
    // The message box and the redirector link; tests record them instead.
    virtual int runMessageBox(const QString& headline, const QString& description, const QString& acceptTitle,
                              const QString& rejectTitle);
    virtual void openRedirectorLink(const QString& key);
};
