// Moves microphone settings changes from the settings reader's polling thread to the GUI
// thread: each report is queued under a mutex and announced by one signal, which arrives at
// the slot on the thread the forwarder lives on; each slot call applies the oldest report.
// Threads: norvaneMicrophoneHardwareSettingDidChange of the delegate appends from any thread;
// the slot runs on the forwarder's (GUI) thread.
#pragma once

#include "devices/NVTSNorvaneMicHardwareSettings.h"

#include <QObject>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class NVTSMicSettingsReaderDelegate;

struct NVTSMicChangeParams {
    std::string deviceIdentifier;
    NVTSNorvaneMicHardwareSettings hardwareSettings;
    std::vector<std::string> changedKeys;
};

class NVTSMicParamsForwarder : public QObject {
    Q_OBJECT
public:
    explicit NVTSMicParamsForwarder(NVTSMicSettingsReaderDelegate* delegate);

    // Any thread: appends the change and emits the signal once, outside the mutex.
    void append(NVTSMicChangeParams change);

signals:
    void sendMicSettingsChangeToMainThread();

private slots:
    void reveiceMicSettingChangeOnMainThread();

private:
    NVTSMicSettingsReaderDelegate* mDelegate;
    std::deque<NVTSMicChangeParams> mPendingChanges;
    std::mutex mMutex;
};
