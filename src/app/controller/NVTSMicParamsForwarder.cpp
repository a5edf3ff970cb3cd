/*
 * Keeps a queue of changes in which every append is matched by one signal, so a slot call takes at
 * most one change and the changes are applied in the order they were queued.
 */
#include "app/controller/NVTSMicParamsForwarder.h"

#include "app/controller/NVTSMicSettingsReaderDelegate.h"

NVTSMicParamsForwarder::NVTSMicParamsForwarder(NVTSMicSettingsReaderDelegate* delegate) : mDelegate(delegate)
{
    // Automatic: an emission on another thread arrives queued on this object's thread.
    connect(this, &NVTSMicParamsForwarder::sendMicSettingsChangeToMainThread, this,
            &NVTSMicParamsForwarder::reveiceMicSettingChangeOnMainThread);
}

void NVTSMicParamsForwarder::append(NVTSMicChangeParams change)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPendingChanges.push_back(std::move(change));
    }
    // On the forwarder's own thread the slot runs directly inside this emit and locks mMutex
    // again, which would deadlock if the lock were still held.
    emit sendMicSettingsChangeToMainThread();
}

void NVTSMicParamsForwarder::reveiceMicSettingChangeOnMainThread()
{
    NVTSMicChangeParams change;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mPendingChanges.empty())
            return;
        change = std::move(mPendingChanges.front());
        mPendingChanges.pop_front();
    }
    mDelegate->processSettingsChangeOnMainThread(change);
}
