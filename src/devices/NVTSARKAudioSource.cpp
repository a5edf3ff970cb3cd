/*
 * Captures the sound of one application, named by its bundle identifier, and hands each block to
 * the registered callbacks. Activate builds a session and a runner whose IO block feeds the
 * fan-out; Deactivate stops the runner and then frees the buffer that block was using. Listeners
 * watch the default output device and its streams: a format change leads to a restart on the main
 * queue, and a new default device moves the stream listeners over. The remaining functions look up
 * the application's icon and installation and copy icons as PNG data.
 */
#include "devices/NVTSARKAudioSource.h"

#include "appkit/NSBitmapImageRep.h"
#include "appkit/NSGraphicsContext.h"
#include "appkit/NSImage.h"
#include "appkit/NSWorkspace.h"
#include "audio-buffers/NVTSAppAudioFormat.h"
#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "capture-kit/ARKSessionRunner.h"
#include "core-audio/AudioHardware.h"
#include "devices/NVTSARKCallbackFanOut.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "devices/NVTSSystemObjectAddresses.h"
#include "dispatch/Dispatch.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

NPL_DBG_MODULE("NVTSCaptureKitAppAudio");

namespace {

using NVTSSystemObjectAddresses::kDefaultOutputAddress;
constexpr AudioObjectPropertyAddress kPhysicalFormatAddress{kAudioStreamPropertyPhysicalFormat,
                                                            kAudioObjectPropertyScopeGlobal,
                                                            kAudioObjectPropertyElementMain};
// Stands for a missing or unreadable default output device, and also for a removal when no format
// listeners are registered.
constexpr OSStatus kNoDevice = -43;
constexpr uint64_t kRestartDelayNs = 100ull * 1000 * 1000;

// The output streams (direction not input) of the device, or the failing status.
OSStatus OutputStreams(AudioObjectID device, std::vector<AudioObjectID>& streams)
{
    const AudioObjectPropertyAddress list{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput,
                                          kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(device, &list, 0, nullptr, &size);
    if (status != 0)
        return status;
    // The first call gives the size in bytes: with 4-byte IDs, 8 bytes make room for two streams.
    std::vector<AudioObjectID> all(size / sizeof(AudioObjectID));
    status = AudioObjectGetPropertyData(device, &list, 0, nullptr, &size, all.data());
    if (status != 0)
        return status;
    // The second call writes back the bytes it really filled; a list that shrank between the calls
    // would otherwise leave zero IDs at the end.
    all.resize(size / sizeof(AudioObjectID));
    for (AudioObjectID stream : all) {
        const AudioObjectPropertyAddress direction{kAudioStreamPropertyDirection, kAudioObjectPropertyScopeGlobal,
                                                   kAudioObjectPropertyElementMain};
        UInt32 value = 0;
        UInt32 valueSize = sizeof value;
        status = AudioObjectGetPropertyData(stream, &direction, 0, nullptr, &valueSize, &value);
        if (status != 0)
            return status;
        // Direction 1 means input. Streams are appended as they are found, so after a failure the
        // list may be partly filled and the caller must not use it.
        if (value != 1)
            streams.push_back(stream);
    }
    return 0;
}

}  // namespace

// The state behind a source. Its address is handed to the audio layer as listener data and
// captured by the IO block, so both must be detached before it is destroyed.
struct NVTSARKAudioSource::Impl {
    std::string identifier;
    std::string name;
    std::shared_ptr<NSImage> icon;
    bool installed = false;

    NVTSARKCallbackFanOut callbacks;

    // A session that is set is what counts as active; Activate makes it and Deactivate drops it.
    std::shared_ptr<ARKProcessSession> session;
    std::unique_ptr<ARKSessionRunner> runner;
    // Owned here: made in Activate before the runner starts and freed in Deactivate after it has
    // stopped, so the IO block does not see it change.
    AudioBufferList* captureBuffer = nullptr;
    // Counted on the IO side and reported by Deactivate, which keeps logging out of the audio
    // cycle.
    std::atomic<uint64_t> cyclesWithoutCallbacks{0};
    std::atomic<uint64_t> blocksWithoutChannels{0};
    // Owners remove their callbacks before they deactivate the source (a graph that stops or is
    // rebuilt): the cycles in between find no callback, which is the normal order of teardown.
    std::atomic<bool> callbacksRemoved{false};
    std::atomic<uint64_t> cyclesAfterRemoval{0};

    // Listener state; the default-device listener runs on the audio layer's notification thread.
    std::mutex listenerMutex;
    bool formatListenersRegistered = false;
    // The value -1 means that no device is being listened to; 0 is what the audio layer gives for
    // no device.
    AudioObjectID formatListenerDevice = AudioObjectID(-1);
    // Kept so that removal hits the streams that were registered, even when the device offers
    // other streams by then.
    std::vector<AudioObjectID> formatListenerStreams;
    std::atomic<bool> defaultDeviceListenerRegistered{false};

    // Set by a format-change restart that stopped this source; any other activation change clears it.
    uint64_t restartTicket = 0;

    // Lets the default-device listener, which receives just this struct, call the methods of the
    // source.
    NVTSARKAudioSource* owner = nullptr;

    // Runs for each captured block. It passes the samples to the fan-out, with the capture buffer
    // as working space of kCaptureFrames frames and the cycle value as time, and counts the blocks
    // that could not be delivered.
    void IOBlock(uint64_t cycleValue, const ARKBuffer& buffer)
    {
        if (!captureBuffer)
            return;
        const auto delivery = callbacks.Deliver(captureBuffer, NVTSARKAudioSource::kCaptureFrames, buffer.samples(),
                                                buffer.frameCount(), buffer.channelCount(), buffer.sampleRate(),
                                                int64_t(cycleValue));
        // Cycles without callbacks go to one of two counters, depending on whether a callback has
        // been removed since activation. Relaxed order is enough, because these are plain tallies
        // that guard no other data.
        if (delivery == NVTSARKCallbackFanOut::Delivery::NoCallbacks)
            (callbacksRemoved.load(std::memory_order_relaxed) ? cyclesAfterRemoval : cyclesWithoutCallbacks)
                .fetch_add(1, std::memory_order_relaxed);
        else if (delivery == NVTSARKCallbackFanOut::Delivery::NoChannels)
            blocksWithoutChannels.fetch_add(1, std::memory_order_relaxed);
    }
};

struct NVTSARKAudioSourceRestart {
    // On the main queue: stop a capturing source and start it again 100 ms later, unless
    // something else changed its activation in between.
    static void FirstStep(const std::string& identifier)
    {
        // Looked up by identifier instead of keeping a pointer, so a source that has gone by the
        // time this runs is simply not found.
        std::shared_ptr<NVTSARKAudioSource> source = NVTSDeviceObserverAppAudio::AppAudioForBundleIdentifier(identifier);
        if (!source || !source->GetIsActive())
            return;
        NPL_INF("restarting NVTSARKAudioSource outputStreamChanged called");
        source->Deactivate();
        // Needs no lock as long as this function runs on the main queue. Tickets start at 1, so
        // none equals the 0 that means no restart is pending.
        static uint64_t sTickets = 0;
        const uint64_t ticket = ++sTickets;
        // Has to come after Deactivate, which sets the ticket back to 0.
        source->d->restartTicket = ticket;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kRestartDelayNs)), dispatch_get_main_queue(),
                       [identifier, ticket] {
                           std::shared_ptr<NVTSARKAudioSource> again =
                               NVTSDeviceObserverAppAudio::AppAudioForBundleIdentifier(identifier);
                           // Suppose ticket 1 is pending and someone activates and deactivates the
                           // source within the delay: both calls set the ticket to 0, which no
                           // longer equals 1, and the source stays stopped. A new source made
                           // under the same identifier also starts at 0.
                           if (again && !again->GetIsActive() && again->d->restartTicket == ticket)
                               again->Activate();
                       });
    }
};

// Takes the first callback if one is given, then looks up the application. The source counts as
// installed here when both its path and an icon are found, whereas UpdateIsInstalledFlag goes by
// the path alone.
NVTSARKAudioSource::NVTSARKAudioSource(const std::string& identifier, const std::string& name,
                                       ARKAudioReceivedCallback callback, void* context, const std::string& mixerID)
    : d(std::make_unique<Impl>())
{
    d->identifier = identifier;
    d->name = name;
    d->owner = this;
    if (callback)
        AddCallback(callback, context, mixerID);
    const std::string path = NSWorkspace::sharedWorkspace().absolutePathForAppBundleWithIdentifier(identifier);
    if (!path.empty()) {
        if (auto image = NSWorkspace::sharedWorkspace().iconForFile(path)) {
            d->icon = std::move(image);
            d->installed = true;
        }
    }
}

NVTSARKAudioSource::~NVTSARKAudioSource()
{
    d->icon.reset();
    // The default-device listener goes first: it re-registers the format listeners.
    RemoveDefaultDeviceListener();
    RemoveOutputDeviceFormatListener();
    Deactivate();
}

void NVTSARKAudioSource::AddCallback(ARKAudioReceivedCallback callback, void* context, const std::string& mixerID)
{
    NPL_DBG("NVTSARKAudioSource::Adding callback for app audio source %s for mixer %s , source was active: %d,  old "
            "callback count: %d \n",
            d->identifier.c_str(), mixerID.c_str(), GetIsActive() ? 1 : 0, int(GetCountOfCallbacksForMixerID(mixerID)));
    d->callbacks.Add(callback, context, mixerID);
}

// The mixer ID decides whether there is anything to do and appears in the log; the removal itself
// goes by context.
void NVTSARKAudioSource::RemoveCallBack(void* context, const std::string& mixerID)
{
    const unsigned count = GetCountOfCallbacksForMixerID(mixerID);
    if (count == 0)
        return;
    NPL_DBG("NVTSARKAudioSource::Removing callback for app audio source %s, mixer ID: %s, old callback count: %d \n",
            d->identifier.c_str(), mixerID.c_str(), int(count));
    // Set only when something was really removed, because from then on idle cycles are counted as
    // normal teardown.
    if (d->callbacks.Remove(context) > 0)
        d->callbacksRemoved = true;
}

unsigned NVTSARKAudioSource::GetCountOfCallbacksForMixerID(const std::string& mixerID)
{
    return d->callbacks.Count(mixerID);
}

// Starts the capture and returns false when it is already running, has no identifier or gets no
// buffer. Everything the IO block touches is in place before the runner starts, which is the last
// step.
bool NVTSARKAudioSource::Activate()
{
    NPL_DBG("NVTSARKAudioSource::Activate %s\n", d->identifier.c_str());
    if (GetIsActive()) {
        NPL_DBG("NVTSARKAudioSource::Activate aborted, already active %s\n", d->identifier.c_str());
        return false;
    }
    if (d->identifier.empty()) {
        NPL_ERR("NVTSARKAudioSource::Activate aborted, identifier is empty %s\n", d->identifier.c_str());
        return false;
    }
    // Cancels a pending restart, since this activation takes its place.
    d->restartTicket = 0;
    // The status is not looked at, so capture starts even when there is no output device to watch.
    // The listeners outlive Deactivate; a later activation finds them registered and the call
    // returns at once.
    RegisterForDefaultOutputAudioFormatChanges();

    // Made here, off the IO thread, with room for the largest piece handed on.
    if (!d->captureBuffer) {
        AudioStreamBasicDescription format{};
        NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(format, 48000.0);
        NPL_INF("ARK Audio source creating new audio buffer with sample rate %lf\n", format.mSampleRate);
        d->captureBuffer = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(format, int(kCaptureFrames));
        if (!d->captureBuffer) {
            NPL_ERR("NVTSARKAudioSource::Activate could not create the capture buffer for %s", d->identifier.c_str());
            return false;
        }
    }
    // The counters describe a single run, so they are cleared while no IO block can be counting.
    d->cyclesWithoutCallbacks = 0;
    d->cyclesAfterRemoval = 0;
    d->callbacksRemoved = false;
    d->blocksWithoutChannels = 0;
    auto process = std::make_shared<ARKProcess>(d->identifier);
    d->session = std::make_shared<ARKProcessSession>(process,
                                                     ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, true}});
    d->runner = std::make_unique<ARKSessionRunner>();
    // The block holds a plain pointer, which stays valid because the destructor calls Deactivate,
    // and so stops the runner, before the struct goes away.
    Impl* impl = d.get();
    d->runner->addSession(d->session, [impl](uint64_t value, const ARKBuffer& buffer) { impl->IOBlock(value, buffer); });
    d->runner->start();
    return true;
}

// Stops the capture and may be called at any time, also twice: the session and buffer checks make
// a second call do nothing but clear the ticket.
void NVTSARKAudioSource::Deactivate()
{
    d->restartTicket = 0;
    if (GetIsActive()) {
        NPL_DBG("NVTSARKAudioSource::Deactivate %s\n", d->identifier.c_str());
        d->runner->stop();  // a barrier: the io block is not called again
        d->runner.reset();
        d->session.reset();
        // Read after the stop, so the totals are final. Idle cycles before any removal are logged
        // as an error, those after one as a debug note.
        if (const uint64_t idle = d->cyclesWithoutCallbacks.load())
            NPL_ERR("NVTSARKAudioSource::ioblock called with no callbacks in place, input ID: %s (%llu cycles)\n",
                    d->identifier.c_str(), (unsigned long long)idle);
        if (const uint64_t idle = d->cyclesAfterRemoval.load())
            NPL_DBG("NVTSARKAudioSource %s ran %llu cycles after its callbacks were removed", d->identifier.c_str(),
                    (unsigned long long)idle);
        if (const uint64_t empty = d->blocksWithoutChannels.load())
            NPL_WRN("NVTSARKAudioSource %s received %llu blocks without channels", d->identifier.c_str(),
                    (unsigned long long)empty);
    }
    // Freed after the runner has stopped, since the IO block writes through this pointer. It
    // stands outside the active check so that a buffer without a session is released too.
    if (d->captureBuffer) {
        NVTSSimpleRingBuffer::FreeAudioBufferList(d->captureBuffer);
        d->captureBuffer = nullptr;
    }
}

bool NVTSARKAudioSource::GetIsActive() const
{
    return d->session != nullptr;
}

std::string NVTSARKAudioSource::GetIdentifier() const
{
    return d->identifier;
}

std::string NVTSARKAudioSource::GetName() const
{
    return d->name;
}

bool NVTSARKAudioSource::ImageExists() const
{
    return d->icon != nullptr;
}

bool NVTSARKAudioSource::IsInstalled() const
{
    return d->installed;
}

bool NVTSARKAudioSource::UpdateIsInstalledFlag()
{
    d->installed = AppWithIdentifierIsInstalled(d->identifier);
    return d->installed;
}

// Adds both counters, so cycles after a removal are included here although Deactivate reports them
// separately.
uint64_t NVTSARKAudioSource::GetCyclesWithoutCallbacks() const
{
    return d->cyclesWithoutCallbacks.load() + d->cyclesAfterRemoval.load();
}

int NVTSARKAudioSource::CopyImageData(void** out, int width, int height, bool resize)
{
    if (!d->icon)
        return 0;
    return CopyImageDataFromNSImage(d->icon, out, width, height, resize);
}

// Writes the image as PNG into a new block and returns its length in bytes. The caller owns the
// block and releases it with free. On failure the result is 0 and the output pointer is not
// written.
int NVTSARKAudioSource::CopyImageDataFromNSImage(const std::shared_ptr<NSImage>& image, void** out, int width,
                                                 int height, bool resize)
{
    if (!image || !out)
        return 0;
    // The wanted size selects a fitting representation of the image. With resize off, that one is
    // encoded in whatever size it has.
    const NSRect proposed{{0, 0}, {double(width), double(height)}};
    CGImageRef cgImage = image->CGImageForProposedRect(&proposed);
    if (!cgImage)
        return 0;
    std::vector<uint8_t> png;
    // Redraws only when the size differs: a 32 by 32 image asked for at 64 by 64 is scaled, one
    // that already has 64 by 64 goes straight to the encoder.
    if (resize && (CGImageGetWidth(cgImage) != width || CGImageGetHeight(cgImage) != height)) {
        if (width <= 0 || height <= 0)
            return 0;
        NSBitmapImageRep rep(width, height);
        auto context = NSGraphicsContext::graphicsContextWithBitmapImageRep(rep);
        // The current context is shared state, so it is saved before the switch and must be
        // restored on the way out.
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(context);
        context->setShouldAntialias(true);
        context->setImageInterpolation(NSImageInterpolationHigh);
        CGContextDrawImage(*context, proposed, cgImage);
        NSGraphicsContext::restoreGraphicsState();
        png = rep.representationUsingType(NSBitmapImageFileTypePNG);
    } else {
        NSBitmapImageRep rep(cgImage);
        png = rep.representationUsingType(NSBitmapImageFileTypePNG);
    }
    if (png.empty())
        return 0;
    // The vector's memory ends with this function, so the bytes move into a block the caller can
    // keep.
    void* block = std::calloc(1, png.size());
    if (!block)
        return 0;
    std::memcpy(block, png.data(), png.size());
    *out = block;
    return int(png.size());
}

std::shared_ptr<NSImage> NVTSARKAudioSource::NSImageForBundleID(const std::string& bundleIdentifier)
{
    const std::string path = NSWorkspace::sharedWorkspace().absolutePathForAppBundleWithIdentifier(bundleIdentifier);
    if (path.empty())
        return nullptr;
    return NSWorkspace::sharedWorkspace().iconForFile(path);
}

bool NVTSARKAudioSource::AppWithIdentifierIsInstalled(const std::string& bundleIdentifier)
{
    return !NSWorkspace::sharedWorkspace().absolutePathForAppBundleWithIdentifier(bundleIdentifier).empty();
}

// Returns 0 for a failed query as well as for a system without an output device, so callers cannot
// tell the two apart.
AudioObjectID NVTSARKAudioSource::GetDefaultOutputDeviceID()
{
    AudioObjectID device = 0;
    UInt32 size = sizeof device;
    const OSStatus status =
        AudioObjectGetPropertyData(kAudioObjectSystemObject, &kDefaultOutputAddress, 0, nullptr, &size, &device);
    if (status != 0) {
        std::fprintf(stderr, "AudioObjectGetPropertyDataSize (kAudioObjectSystemObject) failed: %i\n", int(status));
        return 0;
    }
    return device;
}

// Puts a format listener on every output stream of the default device, or on none if one of them
// fails, and then makes sure that a change of the default device is noticed. Returns 0 at once
// when the listeners are already there.
OSStatus NVTSARKAudioSource::RegisterForDefaultOutputAudioFormatChanges()
{
    {
        // The inner block ends the lock before RegisterForDefaultDeviceChanges is called: the
        // listener added there takes this same mutex from another thread.
        std::lock_guard<std::mutex> lock(d->listenerMutex);
        if (d->formatListenersRegistered)
            return 0;
        AudioObjectID device = 0;
        UInt32 size = sizeof device;
        OSStatus status =
            AudioObjectGetPropertyData(kAudioObjectSystemObject, &kDefaultOutputAddress, 0, nullptr, &size, &device);
        if (status != 0) {
            std::fprintf(stderr, "AudioObjectGetPropertyDataSize (kAudioObjectSystemObject) failed: %i\n", int(status));
            return kNoDevice;
        }
        if (device == 0)
            return kNoDevice;
        std::vector<AudioObjectID> streams;
        status = OutputStreams(device, streams);
        if (status != 0)
            return status;
        std::vector<AudioObjectID> added;
        for (AudioObjectID stream : streams) {
            status = AudioObjectAddPropertyListener(stream, &kPhysicalFormatAddress, NVTSARKAudioSource_outputStreamChanged,
                                                    d.get());
            if (status != 0) {
                // If the third stream fails, the first two lose their listeners again, so the flag
                // and the list stay true to what is registered.
                for (AudioObjectID undo : added)
                    AudioObjectRemovePropertyListener(undo, &kPhysicalFormatAddress,
                                                      NVTSARKAudioSource_outputStreamChanged, d.get());
                return status;
            }
            added.push_back(stream);
        }
        d->formatListenersRegistered = true;
        d->formatListenerDevice = device;
        d->formatListenerStreams = std::move(added);
        NPL_DBG("added format listener for input %s, device %d", d->identifier.c_str(), int(device));
    }
    RegisterForDefaultDeviceChanges();
    return 0;
}

OSStatus NVTSARKAudioSource::RemoveOutputDeviceFormatListener()
{
    std::lock_guard<std::mutex> lock(d->listenerMutex);
    // Also the normal answer for a source that was never activated, whose destructor calls this as
    // well.
    if (!d->formatListenersRegistered || d->formatListenerDevice == AudioObjectID(-1))
        return kNoDevice;
    // Exactly the streams registered: a stream that has gone since answers an error, ignored.
    for (AudioObjectID stream : d->formatListenerStreams)
        AudioObjectRemovePropertyListener(stream, &kPhysicalFormatAddress, NVTSARKAudioSource_outputStreamChanged,
                                          d.get());
    NPL_DBG("removed format listener for source %s, device %d", d->identifier.c_str(), int(d->formatListenerDevice));
    d->formatListenersRegistered = false;
    d->formatListenerDevice = AudioObjectID(-1);
    d->formatListenerStreams.clear();
    return 0;
}

OSStatus NVTSARKAudioSource::RegisterForDefaultDeviceChanges()
{
    // Needed because each change of the default device comes back here through the format
    // registration; without the flag the listener would be added again each time.
    if (d->defaultDeviceListenerRegistered.load())
        return 0;
    const OSStatus status = AudioObjectAddPropertyListener(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                                           NVTSARKAudioSource_defaultDeviceChanged, d.get());
    if (status != 0)
        return status;
    NPL_DBG("added default device listener");
    d->defaultDeviceListenerRegistered = true;
    return 0;
}

OSStatus NVTSARKAudioSource::RemoveDefaultDeviceListener()
{
    if (!d->defaultDeviceListenerRegistered.load())
        return 0;
    const OSStatus status = AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                                              NVTSARKAudioSource_defaultDeviceChanged, d.get());
    // The flag stays set when the removal fails, so a later call tries again.
    if (status == 0)
        d->defaultDeviceListenerRegistered = false;
    return status;
}

OSStatus NVTSARKAudioSource_defaultDeviceChanged(AudioObjectID, UInt32, const AudioObjectPropertyAddress*,
                                                 void* clientData)
{
    // Registered only while the source lives; its destructor removes this listener first.
    auto* impl = static_cast<NVTSARKAudioSource::Impl*>(clientData);
    if (!impl)
        return 0;
    // Removal has to come first: while the old listeners are marked as registered, the
    // registration returns at once and the new device would go unwatched.
    impl->owner->RemoveOutputDeviceFormatListener();
    impl->owner->RegisterForDefaultOutputAudioFormatChanges();
    return 0;
}

OSStatus NVTSARKAudioSource_outputStreamChanged(AudioObjectID, UInt32, const AudioObjectPropertyAddress*,
                                                void* clientData)
{
    auto* impl = static_cast<NVTSARKAudioSource::Impl*>(clientData);
    if (!impl)
        return 0;
    // Just the text goes to the main queue, not the struct, which may be gone when the block runs.
    // Stopping and starting the capture is left to that queue, outside the audio layer's callback.
    std::string identifier = impl->identifier;
    dispatch_async(dispatch_get_main_queue(),
                   [identifier = std::move(identifier)] { NVTSARKAudioSourceRestart::FirstStep(identifier); });
    return 0;
}
