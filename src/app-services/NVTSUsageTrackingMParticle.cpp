/*
 * Adds a periodic usage report and a once-per-device report to the analytics session that Tracker
 * opens. Starting checks the opt-out, lets Tracker try to open the session and creates the timer
 * only if that worked. Each timer tick counts the input groups of the active configuration and
 * passes the numbers on as a custom event. The configuration manager and the device observer are
 * held weakly, so a report is skipped when its source is gone.
 */
#include "app-services/NVTSUsageTrackingMParticle.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSUSBMicrophone.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QTimer>

#include <algorithm>
#include <atomic>

NPL_DBG_MODULE("NVTSUsageTrackingMParticle");

namespace {
// Not owned: whoever installs a tracker keeps it alive and installs null before destroying it, or
// GetInstance returns a dangling pointer.
std::atomic<NVTSUsageTrackingMParticle*> sInstalled{nullptr};

bool optedOut()
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences && preferences->GetBool(NVTSSharedNames::kPrefDeactivateUsageTracking, false);
}
}  // namespace

NVTSUsageTrackingMParticle* NVTSUsageTrackingMParticle::GetInstance()
{
    // The program's own tracker is built on the first call even when another one is installed.
    static NVTSUsageTrackingMParticle* own = new NVTSUsageTrackingMParticle();  // never destroyed
    NVTSUsageTrackingMParticle* installed = sInstalled.load();
    return installed ? installed : own;
}

void NVTSUsageTrackingMParticle::SetInstance(NVTSUsageTrackingMParticle* tracker) { sInstalled.store(tracker); }

NVTSUsageTrackingMParticle::NVTSUsageTrackingMParticle() = default;

// Tracker's destructor stops tracking once more, which does nothing when the session is already
// closed.
NVTSUsageTrackingMParticle::~NVTSUsageTrackingMParticle() { stopTracking(); }

void NVTSUsageTrackingMParticle::startTracking()
{
    // The controller does not start tracking for a user who opted out; this holds for any caller.
    if (optedOut()) {
        NPL_INF("Usage tracking is switched off");
        return;
    }
    Tracker::startTracking();
    // Tracker::startTracking can return without a session, for instance when credentials are
    // missing, and then no timer is wanted. An existing timer is kept, so a repeated start does
    // not double the reports.
    if (!IsTracking() || mReportTimer)
        return;
    mReportTimer = new QTimer(this);
    // The interval is kept in seconds and QTimer takes milliseconds: 60 would become 60000.
    mReportTimer->setInterval(mReportInterval * 1000);
    NVQTSafeConnect::SafeConnect(mReportTimer, &QTimer::timeout, this, &NVTSUsageTrackingMParticle::timerCallback);
    mReportTimer->start();
}

void NVTSUsageTrackingMParticle::timerCallback() { event_usage_report(); }

// Sorts the groups by number of inputs. Groups with 0, 1 and 3 inputs plus one external device
// give total 3, empty 1, single 1, multi 1 and hardwareExtern 1.
void NVTSUsageTrackingMParticle::event_usage_report()
{
    auto manager = mConfigurationManager.lock();
    if (!manager)
        return;
    auto configuration = manager->GetActiveConfiguration();
    if (!configuration)
        return;
    int total = 0, empty = 0, single = 0, multi = 0, hardwareExtern = 0;
    for (const auto& group : configuration->GetInputGroups()) {
        // The program's own microphone groups enter none of the counts.
        if (!group || group->GetIsTessaroMicrophoneGroup())
            continue;
        // Tested before total is raised, so total stays the sum of empty, single and multi.
        if (group->GetIsExternalDeviceGroup()) {
            ++hardwareExtern;
            continue;
        }
        ++total;
        const size_t members = group->GetInputs().size();
        if (members == 0)
            ++empty;
        else if (members == 1)
            ++single;
        else
            ++multi;
    }
    event_usage_report(total, empty, single, multi, hardwareExtern);
}

void NVTSUsageTrackingMParticle::event_usage_report(int total, int empty, int single, int multi, int hardwareExtern)
{
    event_custom("usage_report", {{"num_channels_software_total", total},
                                  {"num_channels_software_empty", empty},
                                  {"num_channels_software_single", single},
                                  {"num_channels_software_multi", multi},
                                  {"num_channels_hardware_extern", hardwareExtern}});
}

void NVTSUsageTrackingMParticle::event_device_initialized(const std::string& hardwareID)
{
    auto observer = mDeviceObserverUSB.lock();
    // Leaving before the ID is noted lets a device seen without a session still be reported later.
    if (!observer || !IsTracking())
        return;
    auto microphone = observer->GetMicrophoneInterfaceWithHardwareID(hardwareID);
    if (!microphone)
        return;
    if (std::find(mReportedHardwareIDs.begin(), mReportedHardwareIDs.end(), hardwareID) != mReportedHardwareIDs.end())
        return;
    event_custom("device_initialized",
                 {{"model", microphone->GetMicrophoneModelName()},
                  {"product_id", static_cast<unsigned>(microphone->GetDeviceID().productID)},
                  {"product_uuid", microphone->GetSerialNumber()},
                  {"firmware_version", NVTSFirmwareVersion(microphone->GetFirmwareVersion()).ToString()}});
    // Noted only after the event was handed over; from then on the search above stops a second
    // report for this ID.
    mReportedHardwareIDs.push_front(hardwareID);
}
