// The software-update manager of the program. So far the least form: the process-wide object
// with the update settings the controller hands over at start-up; no feed is read yet.
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QString>

class NVTSUpdateManager : public QObject {
    Q_OBJECT
public:
    static NVTSUpdateManager* GetInstance();

    bool mUseStagingServer = false;  // the staging update host
    QString mLocalFeedPath;          // when set, the feed is this local file

Q_SIGNALS:
    void quit();

private:
    NVTSUpdateManager() = default;
};
