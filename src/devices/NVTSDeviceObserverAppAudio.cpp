/*
 * Keeps one process-wide list of audio sources, keyed by bundle identifier, and routes
 * per-application requests to the matching entry. Listing the sources merges the running
 * applications into it, and activation may add an entry of its own; the termination handler takes
 * an entry out once no instance of its application runs. The instance part wraps an application
 * observer whose launch and termination handlers record the identifier, call NotifyChanges and
 * then post the notification, in that order. The static operations work without Init, but then
 * nothing removes the sources of ended applications.
 */
#include "devices/NVTSDeviceObserverAppAudio.h"

#include "appkit/NSBundle.h"
#include "appkit/NSWorkspace.h"
#include "devices/NVTSAppObserver.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"

#include <mutex>

NPL_DBG_MODULE("NVTSDeviceObserverAppAudio");

namespace {

// Shared by every observer instance and the static operations. The entries are shared pointers, so
// a caller can go on using a source after it has left the list.
NVTSARKAudioSourceList sARKAudioSources;
// Recursive because the termination handler announces the change while holding it: an observer
// that lists the sources from there locks it again on the same thread.
std::recursive_mutex sARKAudioSourcesMutex;

const char kAllowedAccessoryApp[] = "com.norvane.Padlume";

// Empty without a main bundle. Callers drop applications with an empty identifier first, so in
// that case none is mistaken for this program.
std::string OwnBundleIdentifier()
{
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : std::string();
}

bool AccessoryAppWithIdentifierIsWhitelisted(const std::string& bundleIdentifier)
{
    return bundleIdentifier == kAllowedAccessoryApp;
}

// Wider than the listing in GetAudioInfos: any accessory application counts, not just the allowed
// one, and a missing name does not matter. This program itself never counts as running.
bool AppIsRunning(const std::string& bundleIdentifier)
{
    const std::string own = OwnBundleIdentifier();
    for (const auto& app : NSWorkspace::sharedWorkspace().runningApplications()) {
        const NSApplicationActivationPolicy policy = app->activationPolicy();
        if (!app->bundleIdentifier().empty() && !app->isTerminated() &&
            (policy == NSApplicationActivationPolicyRegular || policy == NSApplicationActivationPolicyAccessory) &&
            app->bundleIdentifier() != own && app->bundleIdentifier() == bundleIdentifier)
            return true;
    }
    return false;
}

std::shared_ptr<NVTSARKAudioSource> GetAudioInfo(const std::string& bundleIdentifier)
{
    for (const auto& source : sARKAudioSources)
        if (source->GetIdentifier() == bundleIdentifier)
            return source;
    return nullptr;
}

// Adds what is new and removes nothing, so known sources keep their callbacks and capture state
// from one call to the next.
NVTSARKAudioSourceList GetAudioInfos()
{
    std::lock_guard<std::recursive_mutex> lock(sARKAudioSourcesMutex);
    const std::string own = OwnBundleIdentifier();
    for (const auto& app : NSWorkspace::sharedWorkspace().runningApplications()) {
        const std::string& id = app->bundleIdentifier();
        const NSApplicationActivationPolicy policy = app->activationPolicy();
        if (id.empty() || app->localizedName().empty() || app->isTerminated() ||
            (policy != NSApplicationActivationPolicyRegular && policy != NSApplicationActivationPolicyAccessory) ||
            id == own)
            continue;
        if (policy == NSApplicationActivationPolicyAccessory && !AccessoryAppWithIdentifierIsWhitelisted(id))
            continue;
        // Instances of one application share an identifier; the lookup keeps them to a single
        // entry.
        if (!GetAudioInfo(id))
            sARKAudioSources.push_back(std::make_shared<NVTSARKAudioSource>(id, app->localizedName(), nullptr, nullptr, ""));
    }
    return sARKAudioSources;
}

}  // namespace

struct NVTSDeviceObserverAppAudio::Private {
    bool initialized = false;
    std::unique_ptr<NVTSAppObserver> observer;
    // A member rather than a local of the handlers because the notifications carry its address.
    // The next event overwrites it, so an observer that needs the identifier later must copy it.
    std::string lastChangedBundleId;
};

NVTSDeviceObserverAppAudio::NVTSDeviceObserverAppAudio(NVTSEngineConfigurationManager*)
    : NVTSDeviceObserverBase("Device Observer App Audio"), d(std::make_unique<Private>())
{
}

NVTSDeviceObserverAppAudio::~NVTSDeviceObserverAppAudio()
{
    // The handlers capture this, so the observation has to stop before the object goes.
    if (d->initialized)
        Deinit();
}

NVAVResult NVTSDeviceObserverAppAudio::Init()
{
    // A second Init replaces the observation instead of doubling it.
    if (d->observer)
        d->observer->stop();
    d->observer = std::make_unique<NVTSAppObserver>();
    d->observer->appLaunched = [this](const std::shared_ptr<NSRunningApplication>& app) {
        if (!app || app->bundleIdentifier().empty() || app->bundleIdentifier() == OwnBundleIdentifier())
            return;
        // Set before NotifyChanges, so an observer called from there already reads the new
        // identifier through GetLastChangedBundleId.
        d->lastChangedBundleId = app->bundleIdentifier();
        NotifyChanges();
        NVTSNotificationUserInfo info{{AppInstanceIdKey, &d->lastChangedBundleId}};
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification(AppInstanceLaunchedNotification, info);
    };
    d->observer->appTerminated = [this](const std::shared_ptr<NSRunningApplication>& app) {
        if (!app || app->bundleIdentifier().empty())
            return;
        const std::string id = app->bundleIdentifier();
        std::lock_guard<std::recursive_mutex> lock(sARKAudioSourcesMutex);
        // Another instance still running keeps the source and its capture.
        if (!AppIsRunning(id)) {
            // Identifiers are unique in the list, so the first match is the only one. The erase
            // invalidates the iterator, so the loop must end right after it.
            for (auto it = sARKAudioSources.begin(); it != sARKAudioSources.end(); ++it)
                if ((*it)->GetIdentifier() == id) {
                    sARKAudioSources.erase(it);
                    break;
                }
        }
        // Reported for each instance that ends, even when another one keeps the source listed.
        d->lastChangedBundleId = id;
        NotifyChanges();
        NVTSNotificationUserInfo info{{AppInstanceIdKey, &d->lastChangedBundleId}};
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification(AppInstanceTerminatedNotification, info);
    };
    d->observer->notifyChanges = [this] { NotifyChanges(); };
    d->observer->start();
    d->initialized = true;
    return NVAVResult(1);
}

void NVTSDeviceObserverAppAudio::Deinit()
{
    // Covers a call before Init and a repeated one, where the observer pointer is null.
    if (!IsInitialized())
        return;
    d->observer->stop();
    d->observer.reset();
    d->initialized = false;
}

bool NVTSDeviceObserverAppAudio::IsInitialized()
{
    return d->initialized;
}

std::string NVTSDeviceObserverAppAudio::GetLastChangedBundleId() const
{
    return d->lastChangedBundleId;
}

NVTSARKAudioSourceList NVTSDeviceObserverAppAudio::GetAppAudioSources()
{
    return GetAudioInfos();
}

// Looks only at what is already listed: null for a running application until a listing or an
// activation has added it.
std::shared_ptr<NVTSARKAudioSource> NVTSDeviceObserverAppAudio::AppAudioForBundleIdentifier(
    const std::string& bundleIdentifier)
{
    return GetAudioInfo(bundleIdentifier);
}

std::string NVTSDeviceObserverAppAudio::ActivateAppAudioDevice(const std::string& bundleIdentifier,
                                                                ARKAudioReceivedCallback callback, void* context,
                                                                std::string mixerID)
{
    NPL_DBG("ActivateAppAudioDevice (%s)", bundleIdentifier.c_str());
    if (!AppIsRunning(bundleIdentifier))
        return {};
    std::shared_ptr<NVTSARKAudioSource> source = GetAudioInfo(bundleIdentifier);
    // Reached when the application runs but was not listed, for example an accessory one that the
    // listing leaves out. The entry has an empty name, and later listings find it and add no
    // second one.
    if (!source) {
        source = std::make_shared<NVTSARKAudioSource>(bundleIdentifier, "", nullptr, nullptr, "");
        sARKAudioSources.push_back(source);
    }
    // Registered before capture starts, so the first audio already has a receiver. A source that
    // is active only gains the callback, which lets several mixes share one capture.
    source->AddCallback(callback, context, mixerID);
    if (!source->GetIsActive() && !source->Activate()) {
        NPL_ERR("appAudioSource->Activate() failed");
        return {};
    }
    return kActivationSucceeded;
}

void NVTSDeviceObserverAppAudio::RemoveAppAudioCallback(const std::string& bundleIdentifier, void* context,
                                                        const std::string& mixerID)
{
    if (auto source = GetAudioInfo(bundleIdentifier))
        source->RemoveCallBack(context, mixerID);
}

void NVTSDeviceObserverAppAudio::DeactivateAppAudioDevice(const std::string& bundleIdentifier)
{
    auto source = GetAudioInfo(bundleIdentifier);
    if (!source)
        return;
    if (source->GetIsActive())
        NPL_DBG("DeactivateAppAudioDevice (%s)", bundleIdentifier.c_str());
    // Also for a source a format-change restart has stopped: it must stay stopped.
    source->Deactivate();
}

void NVTSDeviceObserverAppAudio::DeactiveAllAppAudioDevices()
{
    // A copy, so the loop and its sources stay valid even if the list changes while they are being
    // stopped.
    const NVTSARKAudioSourceList sources = sARKAudioSources;
    for (const auto& source : sources) {
        if (source->GetIsActive())
            NPL_DBG("DeactivateAppAudioDevice (%s)", source->GetIdentifier().c_str());
        source->Deactivate();  // also cancels a pending format-change restart
    }
}

bool NVTSDeviceObserverAppAudio::HasActiveACEAppAudio()
{
    for (const auto& source : sARKAudioSources)
        if (source->GetIsActive())
            return true;
    return false;
}

int NVTSDeviceObserverAppAudio::CopyImageData(const std::string& bundleIdentifier, void** out, int width, int height,
                                              bool resize)
{
    auto source = GetAudioInfo(bundleIdentifier);
    return source ? source->CopyImageData(out, width, height, resize) : 0;
}

// Needs no list entry, unlike CopyImageData, which answers 0 for an application without a source.
int NVTSDeviceObserverAppAudio::CopyImageDataFromBundleID(const std::string& bundleIdentifier, void** out, int width,
                                                          int height, bool resize)
{
    return NVTSARKAudioSource::CopyImageDataFromNSImage(NVTSARKAudioSource::NSImageForBundleID(bundleIdentifier), out,
                                                        width, height, resize);
}

bool NVTSDeviceObserverAppAudio::ImageExistsForBundleIdentifier(const std::string& bundleIdentifier)
{
    auto source = GetAudioInfo(bundleIdentifier);
    return source && source->ImageExists();
}

// False for an application that is not listed, whether or not it is installed;
// UpdateIsInstalledFlag looks the identifier up directly in that case.
bool NVTSDeviceObserverAppAudio::IsAppInstalled(const std::string& bundleIdentifier)
{
    auto source = GetAudioInfo(bundleIdentifier);
    return source && source->IsInstalled();
}

bool NVTSDeviceObserverAppAudio::UpdateIsInstalledFlag(const std::string& bundleIdentifier)
{
    if (auto source = GetAudioInfo(bundleIdentifier))
        return source->UpdateIsInstalledFlag();
    NPL_WRN("could not find app audio for identifier %s", bundleIdentifier.c_str());
    // With no entry to update, the answer comes from the lookup alone and is stored nowhere.
    return NVTSARKAudioSource::AppWithIdentifierIsInstalled(bundleIdentifier);
}

void NVTSDeviceObserverAppAudio::UpdateIsInstalledFlagForAllAppAudioInputSelectors()
{
    for (const auto& source : sARKAudioSources)
        source->UpdateIsInstalledFlag();
}

bool NVTSDeviceObserverAppAudio::OpenApp(const std::string& bundleIdentifier)
{
    if (bundleIdentifier.empty())
        return false;
    // Only an installed application; the launch's own answer is the result.
    if (!NVTSARKAudioSource::AppWithIdentifierIsInstalled(bundleIdentifier)) {
        NPL_WRN("OpenApp: no application installed for %s", bundleIdentifier.c_str());
        return false;
    }
    return NSWorkspace::sharedWorkspace().launchAppWithBundleIdentifier(bundleIdentifier, 0);
}

// Does not filter out this program, so its own identifier can be the answer; empty when there is
// no frontmost application.
std::string NVTSDeviceObserverAppAudio::GetBundleIDOfFrontmostApplication()
{
    auto app = NSWorkspace::sharedWorkspace().frontmostApplication();
    return app ? app->bundleIdentifier() : std::string();
}
