#include "app/controller/NVTSFirmwareUpdateDelegate.h"

#include "app/NVTSTranslation.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSUpdateProgressDialog.h"

#include <QTimer>

using NVTSTranslation::Tr;

NVTSFirmwareUpdateDelegate::NVTSFirmwareUpdateDelegate(NVTSMainWindow* mainWindow, Scheduler scheduler)
    : mMainWindow(mainWindow), mScheduler(std::move(scheduler))
{
    if (!mScheduler)
        mScheduler = [](int milliseconds, std::function<void()> run) {
            QTimer::singleShot(milliseconds, qApp, std::move(run));
        };
}

NVTSFirmwareUpdateDelegate::~NVTSFirmwareUpdateDelegate()
{
    *mAlive = false;
    delete mProgressDialog.data();
}

QString NVTSFirmwareUpdateDelegate::GetMessageString(NVTSDfuState state)
{
    switch (static_cast<int>(state)) {
    case 0: return Tr("\nIdle…\n\nDo not unplug the Cirro device.\n");
    case 1: return Tr("\nInitializing…\n\nDo not unplug the Cirro device.\n");
    case 2: return Tr("\nPreparing to update firmware…\n\nDo not unplug the Cirro device.\n");
    case 3: return Tr("\nFirmware update in progress\n\nDo not unplug the Cirro device.\n");
    case 4: return Tr("\nRestarting…\n\nDo not unplug the Cirro device.\n");
    case 5: return Tr("\nUpdate successful.\n");
    case 6: return Tr("\nUpdate failed.\n\nPlease disconnect and reconnect your Cirro device, and try again.\n");
    default: return {};
    }
}

int NVTSFirmwareUpdateDelegate::AdjustedProgress(NVTSDfuState state, int progress)
{
    const int s = static_cast<int>(state);
    if (s < 3)
        return progress < 5 ? 5 : progress;
    if (s == 3)
        return progress < 10 ? 10 : progress;
    return progress;
}

void NVTSFirmwareUpdateDelegate::firmwareUpdateManagerDidStartUpdate(const std::string&)
{
    delete mProgressDialog.data();
    mProgressDialog = new NVTSUpdateProgressDialog(Tr("Firmware Update"), mMainWindow, {});
    mProgressDialog->displayDeterminate();
    mProgressDialog->setMessage(GetMessageString(static_cast<NVTSDfuState>(1)), 0, 0, QString());
    if (mMainWindow)
        mMainWindow->UpdateWindowContentTypeIfNecessary(false);
}

void NVTSFirmwareUpdateDelegate::firmwareUpdateDidChangeProgress(const std::string&, NVTSDfuState state, int progress)
{
    if (!mProgressDialog)
        return;
    mProgressDialog->setMessage(GetMessageString(state), AdjustedProgress(state, progress), 100, QString());
}

void NVTSFirmwareUpdateDelegate::firmwareUpdateManagerDidFinishUpdate(const std::string&)
{
    std::weak_ptr<bool> alive = mAlive;
    mScheduler(1000, [this, alive] {
        if (!alive.lock() || !*alive.lock())
            return;
        showFinishedDialog(GetMessageString(static_cast<NVTSDfuState>(5)));
        if (mMainWindow)
            mMainWindow->UpdateWindowContentTypeIfNecessary(false);
    });
}

void NVTSFirmwareUpdateDelegate::firmwareUpdateManagerDidFailUpdate(const std::string&)
{
    showFinishedDialog(GetMessageString(static_cast<NVTSDfuState>(6)));
    if (mMainWindow)
        mMainWindow->UpdateWindowContentTypeIfNecessary(false);
}

void NVTSFirmwareUpdateDelegate::firmwareUpdateManagerWrongFileFormat(const std::string&)
{
    showFinishedDialog(Tr("Invalid firmware file"));
}

void NVTSFirmwareUpdateDelegate::showFinishedDialog(const QString& message)
{
    delete mProgressDialog.data();
    auto* dialog = new NVTSUpdateProgressDialog(Tr("Firmware Update"), mMainWindow, {});
    mProgressDialog = dialog;
    dialog->setMessage(message, 0, 0, Tr("OK"));
    dialog->show();
    dialog->wait();
    delete mProgressDialog.data();
    mProgressDialog = nullptr;
}
