/*
 * Delays and merges saves of the active mixer configuration through one single-shot timer: a
 * change starts or restarts it, and its expiry or a flush writes the file. The running timer is
 * the sole mark of a pending save, so flushing after a cancel writes nothing.
 */
#include "app/controller/NVTSConfigurationSaver.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NPL_DBG_MODULE("NVTSConfigurationSaver");

NVTSConfigurationSaver::NVTSConfigurationSaver(std::weak_ptr<NVTSEngineConfigurationManager> manager,
                                               QObject* parent)
    : QObject(parent), mManager(std::move(manager))
{
    mTimer.setSingleShot(true);
    QObject::connect(&mTimer, &QTimer::timeout, this, [this] { Save(); });
}

void NVTSConfigurationSaver::Schedule()
{
    if (!mTimer.isActive()) {
        mFirstChange.start();
        mTimer.start(kDelayMs);
        return;
    }
    // With changes at 0 and 4300 ms, left is 700, so the save falls at 5000 ms. An overdue timer
    // makes left negative, and the floor of 0 keeps the interval valid.
    const qint64 left = kLongestWaitMs - mFirstChange.elapsed();
    mTimer.start(int(std::max<qint64>(0, std::min<qint64>(kDelayMs, left))));
}

void NVTSConfigurationSaver::Flush()
{
    if (mTimer.isActive())
        Save();
}

void NVTSConfigurationSaver::Cancel()
{
    mTimer.stop();
}

void NVTSConfigurationSaver::Save()
{
    // Flush arrives here with the timer still running; without the stop the same change would be
    // saved twice.
    mTimer.stop();
    const auto manager = mManager.lock();
    auto* files = NVTSConfigurationFileManager::sharedManager();
    if (!manager || !files || !manager->GetActiveConfiguration())
        return;
    // Refused while saving is off (a first-start overlay) or the file could not be written; the
    // next change or the quit tries again.
    if (!files->SavePersistentConfiguration(manager->GetActiveConfiguration()))
        NPL_DBG("the changed mixer configuration was not saved");
}
