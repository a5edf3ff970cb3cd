// Shows the course of a microphone firmware update: a modal progress dialog over the main
// window from the start, the outcome with an "OK" button at the end (success one second after
// the report, failure at once), and makes the main window re-evaluate its content after the
// start and after the end.
// Threads: GUI thread (the firmware update manager reports on the main queue).
#pragma once

#include "app/views/NVTSUpdateProgressDialog.h"
#include "devices/NVTSFirmwareUpdateManager.h"

#include <QPointer>
#include <QString>

#include <functional>

class NVTSMainWindow;

class NVTSFirmwareUpdateDelegate : public NVTSFirmwareUpdateDelegateInterface {
public:
    // Runs the callable once after the delay; a one-shot GUI timer unless replaced.
    using Scheduler = std::function<void(int milliseconds, std::function<void()>)>;

    explicit NVTSFirmwareUpdateDelegate(NVTSMainWindow* mainWindow, Scheduler scheduler = nullptr);
    ~NVTSFirmwareUpdateDelegate() override;

    void firmwareUpdateManagerDidStartUpdate(const std::string& inputID) override;
    void firmwareUpdateManagerDidFinishUpdate(const std::string& inputID) override;
    void firmwareUpdateManagerDidFailUpdate(const std::string& inputID) override;
    void firmwareUpdateDidChangeProgress(const std::string& inputID, NVTSDfuState state, int progress) override;
    void firmwareUpdateManagerWrongFileFormat(const std::string& inputID) override;

    // The progress text of the state; empty for values outside 0..6.
    static QString GetMessageString(NVTSDfuState state);
    // The progress shown: under 5 shows 5 before the transfer, under 10 shows 10 during it.
    static int AdjustedProgress(NVTSDfuState state, int progress);
    // Replaces the current dialog by one with the message and "OK", and returns once the user
    // has confirmed.
    void showFinishedDialog(const QString& message);

    NVTSUpdateProgressDialog* progressDialog() const { return mProgressDialog; }

private:
    NVTSMainWindow* mMainWindow;
    QPointer<NVTSUpdateProgressDialog> mProgressDialog;
    Scheduler mScheduler;
    // Cleared by the destructor, so that a pending finish does nothing afterwards.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
