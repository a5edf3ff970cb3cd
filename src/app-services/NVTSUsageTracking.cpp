/*
 * Fills the "machine" field of a client-identifier ping from the current engine configuration and
 * the store facts, and keeps the ping from starting for a user who opted out. The configuration is
 * held weakly and locked anew for each ping, so once it is gone a ping still goes out with the
 * store facts and default values. Store facts come through a replaceable object that is kept
 * non-null, because the ping uses it without a check.
 */
#include "app-services/NVTSUsageTracking.h"

#include "app-services/ApplicationSpecificData.h"
#include "app-services/NVTSBazaarHelper.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZUser.h"

#include <nlohmann/json.hpp>

NPL_DBG_MODULE("NVTSUsageTracking");

bool NVTSUsageTracking::StoreFacts::IsSignedIn() const
{
    return NVTSBazaarHelper::getInstance()->getBasicBazaar()->user()->isLoggedIn();
}

// A null text stands for a missing preference store, an empty one for a store that has no download
// recorded.
QString NVTSUsageTracking::StoreFacts::LatestDownload() const
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences ? QString::fromStdString(preferences->GetString(NVTSSharedNames::kPrefLatestBazaarDownload, ""))
                       : QString();
}

int NVTSUsageTracking::StoreFacts::DownloadCount() const
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences ? preferences->GetInt(NVTSSharedNames::kPrefBazaarDownloadCount, 0) : 0;
}

int NVTSUsageTracking::StoreFacts::NotInstalledCount() const
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences ? preferences->GetInt(NVTSBazaarHelper::kPrefDownloadsNotInstalled, 0) : 0;
}

NVTSUsageTracking* NVTSUsageTracking::GetInstance()
{
    // The object is made on the first call and kept on the heap, so no destructor runs during
    // static teardown at exit, when Qt objects it relies on may already be gone.
    static NVTSUsageTracking* instance = new NVTSUsageTracking();  // never destroyed
    return instance;
}

NVTSUsageTracking::NVTSUsageTracking()
    : NVQTClientIdentifier(nullptr)
    , mStoreFacts(std::make_shared<StoreFacts>())
{
}

void NVTSUsageTracking::SetConfigurationManager(std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    mConfigurationManager = manager;
}

void NVTSUsageTracking::SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer)
{
    mDeviceObserverUSB = observer;
}

void NVTSUsageTracking::SetStoreFacts(std::shared_ptr<StoreFacts> facts)
{
    // Null brings back the default facts rather than clearing the pointer;
    // AppendApplicationSpecificData dereferences it unchecked.
    mStoreFacts = facts ? std::move(facts) : std::make_shared<StoreFacts>();
}

QString NVTSUsageTracking::ClientName() const { return QStringLiteral("TSM"); }

void NVTSUsageTracking::startTracking(int minimumIntervalSeconds, int firstDelaySeconds)
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // The opt-out is read at each start. Without a preference store the user counts as not opted
    // out.
    if (preferences && preferences->GetBool(NVTSSharedNames::kPrefDeactivateUsageTracking, false)) {
        NPL_INF("Usage tracking is switched off");
        return;
    }
    NVQTClientIdentifier::startTracking(minimumIntervalSeconds, firstDelaySeconds);
}

// Walks the audio inputs and returns the first known firmware version. A microphone whose version
// is missing or not known does not end the search, so with two connected the second may supply the
// answer. "Unknown" is the result in every other case.
std::string NVTSUsageTracking::GetMicrophoneFirmwareVersion() const
{
    std::string result = "Unknown";
    auto manager = mConfigurationManager.lock();
    if (!manager || !manager->mMicrophoneFeatures || !manager->GetSystemDeviceManager())
        return result;
    for (const auto& device : manager->GetSystemDeviceManager()->GetAllAudioInputs()) {
        if (!device || !device->GetIsTessaroMicrophone())
            continue;
        auto version = manager->mMicrophoneFeatures->GetFirmwareVersion(device->mIdentifier);
        if (version && version->IsKnown())
            return version->ToString();
    }
    return result;
}

void NVTSUsageTracking::AppendApplicationSpecificData(nlohmann::json& data)
{
    ApplicationSpecificData facts;
    facts.firmware = GetMicrophoneFirmwareVersion();
    // The locked pointer keeps the configuration manager alive until the end of this block.
    if (auto manager = mConfigurationManager.lock()) {
        std::shared_ptr<const NVTSAudioPluginManager> plugins = manager->mPluginManager;
        for (uint64_t index = 0; index < manager->getInputCount(); ++index)
            facts.incrementCountsForConfiguredInput(manager->getInputGroupAtIndex(index).lock(), plugins);
        facts.setNorvaneMicCounts(manager);
        // Without an output for the monitor mix, outputKind keeps its default.
        if (auto output = manager->GetOutputForMixerID(NVTSSharedNames::kMixIDMonitor))
            facts.outputKind = static_cast<int>(output->GetItemType());
        // The plug-in manager can be null, so the count is taken only when it exists.
        if (manager->mPluginManager)
            facts.availablePlugins = static_cast<int>(manager->mPluginManager->GetAvailablePlugins().size());
    }
    // These stand outside the block above so that they are reported without a configuration
    // manager too.
    facts.storeSignedIn = mStoreFacts->IsSignedIn();
    facts.latestStoreDownload = mStoreFacts->LatestDownload();
    facts.storeDownloadCount = mStoreFacts->DownloadCount();
    facts.storeNotInstalledCount = mStoreFacts->NotInstalledCount();
    facts.now = QDateTime::currentDateTime();
    // machineString() comes last because it can describe only the fields filled in by then.
    data["machine"] = facts.machineString();
}
