// The capture kit's session runner over simulated applications: one IO thread per running
// runner, on the host clock; each session gets a block whenever a block of its application's
// sound has elapsed. With the PipeWire backend in use, each session is a capture of the real
// program instead (PipeWireCapture.h), its io block called on PipeWire's data thread.
#include "capture-kit/ARKSessionRunner.h"
#include "capture-kit/CaptureGuardClient.h"

#include "capture-kit/PipeWireCapture.h"

#include "capture-kit/Simulation.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/CFStringUtf8.h"
#include "core-audio/Simulation.h"
#include "dispatch/MachTime.h"
#include "dispatch/Simulation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace capturekit {
void resetACE();  // ACE.cpp
}

const char* const ARKProcessSessionOptionMuteKey = "ARKProcessSessionOptionMuteKey";

namespace {

using CaptureKitSimulation::Audio;
using CaptureKitSimulation::Signal;

// What an application plays. Formats are never freed while the process runs: the IO thread
// reads the current one without a lock.
struct Source {
    std::atomic<const Audio*> audio{nullptr};
    std::vector<std::unique_ptr<Audio>> formats;  // under the registry's mutex
    std::atomic<int> mutingSessions{0};
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Source>> sources;
    // The clocks of running runners with the sources they read.
    std::vector<std::pair<CoreAudioSimulation::ClockClient*, std::vector<const Source*>>> running;
    std::atomic<int> runningSessions{0};
    int nextDevice = 1;
};

Registry& registry() {
    static auto* r = new Registry();  // never destroyed: IO threads may outlive main
    return *r;
}

Source& sourceLocked(const std::string& bundleID) {
    auto& slot = registry().sources[bundleID];
    if (!slot) {
        slot = std::make_unique<Source>();
        Audio silent;
        silent.signal = Signal::Silence;
        slot->formats.push_back(std::make_unique<Audio>(silent));
        slot->audio.store(slot->formats.back().get());
    }
    return *slot;
}

bool validFormat(const Audio& a) {
    return a.sampleRate >= 1000.0 && a.sampleRate <= 768000.0 && a.channels >= 1 &&
           a.channels <= CaptureKitSimulation::kMaxChannels && a.blockFrames >= 1 &&
           a.blockFrames <= CaptureKitSimulation::kMaxBlockFrames;
}

void publish(const std::string& bundleID, const Audio& audio) {
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Source& s = sourceLocked(bundleID);
        s.formats.push_back(std::make_unique<Audio>(audio));
        s.audio.store(s.formats.back().get(), std::memory_order_release);
        // The runners reading it are behind until their threads have taken the change, so a
        // driven clock waits for them.
        for (auto& [clock, sources] : registry().running)
            if (std::find(sources.begin(), sources.end(), &s) != sources.end()) clock->setNextDue(0);
    }
    DispatchSimulation::wakeClockWaiters();
}

std::string deviceUID(AudioObjectID device) {
    const AudioObjectPropertyAddress address{kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    CFStringRef uid = nullptr;
    UInt32 size = sizeof uid;
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &uid) != 0 || uid == nullptr) return {};
    std::string text = CoreAudioInternal::toUtf8(uid);
    CFRelease(uid);
    return text;
}

}  // namespace

// The runner state whose IO thread this is (stop and start called from its own io blocks).
thread_local const void* tKitThreadOf = nullptr;

struct ARKSessionRunner::Impl {
    struct Entry {
        std::shared_ptr<ARKProcessSession> session;
        ARKIOBlock block;
        Source* source = nullptr;
        const Audio* audio = nullptr;  // the format of the next block
        uint64_t anchorHost = 0;       // the host time a format took effect
        uint64_t framesSinceAnchor = 0;
        uint64_t lastDue = 0;
        uint64_t position = 0;  // frames delivered since start
        std::vector<float> buffer;
        AudioObjectID device = 0;
        std::string deviceUID;

        uint64_t due() const {
            return anchorHost + uint64_t(double(framesSinceAnchor + audio->blockFrames) * 1e9 / audio->sampleRate);
        }
        // Takes a new format at the end of the last block.
        void refresh() {
            const Audio* now = source->audio.load(std::memory_order_acquire);
            if (now == audio) return;
            audio = now;
            anchorHost = lastDue;
            framesSinceAnchor = 0;
        }
    };

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<capturekit::PwCapture>> captures;  // the PipeWire backend's
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    CoreAudioSimulation::ClockClient clock;

    bool formatChanged() const {
        for (const auto& e : entries)
            if (e.source->audio.load(std::memory_order_acquire) != e.audio) return true;
        return false;
    }

    uint64_t earliestDue(size_t* which) const {
        uint64_t best = UINT64_MAX;
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t d = entries[i].due();
            if (d < best) {
                best = d;
                *which = i;
            }
        }
        return best;
    }

    void fill(Entry& e) {
        const Audio& a = *e.audio;
        float* out = e.buffer.data();
        const uint32_t n = a.blockFrames, ch = a.channels;
        for (uint32_t f = 0; f < n; ++f) {
            const uint64_t frame = e.position + f;
            float tone = 0.0f;
            if (a.signal == Signal::Tone)
                tone = a.toneAmplitude * float(std::sin(2.0 * M_PI * a.toneFrequency * double(frame) / a.sampleRate));
            for (uint32_t c = 0; c < ch; ++c) {
                float v = 0.0f;
                if (a.signal == Signal::Ramp) v = CaptureKitSimulation::rampSample(frame, c);
                else if (a.signal == Signal::Tone) v = tone;
                out[size_t(f) * ch + c] = v;
            }
        }
    }

    void run() {
        tKitThreadOf = this;
        while (!stopping.load()) {
            for (auto& e : entries) e.refresh();
            size_t which = 0;
            const uint64_t due = earliestDue(&which);
            clock.setNextDue(due);
            if (!DispatchSimulation::waitUntilHostTime(due, [this] { return stopping.load() || formatChanged(); })) {
                if (stopping.load()) break;
                continue;  // a format change: the next block takes it
            }
            // Every block due by now, earliest first (ties in session order).
            const uint64_t now = mach_absolute_time();
            for (;;) {
                const uint64_t next = earliestDue(&which);
                if (next > now || stopping.load()) break;
                Entry& e = entries[which];
                fill(e);
                e.block(next, ARKBuffer(e.buffer.data(), e.audio->blockFrames, e.audio->channels, e.audio->sampleRate));
                e.position += e.audio->blockFrames;
                e.framesSinceAnchor += e.audio->blockFrames;
                e.lastDue = next;
                e.refresh();
            }
        }
        clock.setNextDue(CoreAudioSimulation::ClockClient::kIdle);
    }
};

ARKSessionRunner::ARKSessionRunner() : impl_(std::make_shared<Impl>()) {}

ARKSessionRunner::~ARKSessionRunner() {
    stop();
    auto& impl = *impl_;
    for (auto& capture : impl.captures) {
        if (tKitThreadOf == &impl) capturekit::disposeLater(std::move(capture));
        capture.reset();
    }
    if (!impl.thread.joinable()) return;
    // Destroyed from its own io block: the thread keeps the runner's state until it ends.
    if (tKitThreadOf == &impl) impl.thread.detach();
    else impl.thread.join();
}

bool ARKSessionRunner::addSession(std::shared_ptr<ARKProcessSession> session, ARKIOBlock ioblock) {
    if (!session || !session->process() || !ioblock || impl_->running) return false;
    Impl::Entry e;
    e.session = std::move(session);
    e.block = std::move(ioblock);
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        e.source = &sourceLocked(e.session->process()->bundleID());
    }
    e.buffer.assign(size_t(CaptureKitSimulation::kMaxBlockFrames) * CaptureKitSimulation::kMaxChannels, 0.0f);
    impl_->entries.push_back(std::move(e));
    return true;
}

// Each session captures its program through PipeWire; its io block runs on the data thread,
// marked as this runner's IO thread while it runs.
static bool startPipeWire(ARKSessionRunner::Impl& impl) {
    impl.captures.clear();  // stopped from their own io block before
    for (auto& e : impl.entries) {
        auto block = [&impl, &e](uint64_t hostTime, const ARKBuffer& buffer) {
            tKitThreadOf = &impl;
            e.block(hostTime, buffer);
            tKitThreadOf = nullptr;
        };
        auto capture = capturekit::openPipeWireCapture(e.session->process()->bundleID(), e.session->mutesProcess(), block);
        if (!capture) {
            impl.captures.clear();
            return false;
        }
        impl.captures.push_back(std::move(capture));
    }
    registry().runningSessions.fetch_add(int(impl.entries.size()));
    impl.running = true;
    return true;
}

bool ARKSessionRunner::start() {
    auto& impl = *impl_;
    if (impl.running || impl.entries.empty()) return false;
    if (capturekit::pipeWireInUse()) return tKitThreadOf != &impl && startPipeWire(impl);
    if (impl.thread.joinable()) {  // stopped from its own io block
        if (tKitThreadOf == &impl) return false;
        impl.thread.join();
    }
    const uint64_t now = mach_absolute_time();
    size_t which = 0;
    for (auto& e : impl.entries) {
        e.audio = e.source->audio.load(std::memory_order_acquire);
        e.anchorHost = e.lastDue = now;
        e.framesSinceAnchor = e.position = 0;
        if (e.session->mutesProcess()) e.source->mutingSessions.fetch_add(1);
        registry().runningSessions.fetch_add(1);
        CoreAudioSimulation::DeviceSpec spec;
        const std::string& id = e.session->process()->bundleID();
        spec.name = "ARKDeviceAggregate:" + id;
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            spec.uid = spec.name + ":" + std::to_string(registry().nextDevice++);
        }
        spec.manufacturer = "ARK";
        spec.transportType = kAudioDeviceTransportTypeAggregate;
        spec.sampleRate = e.audio->sampleRate;
        spec.inputChannels = 2;
        spec.canBeDefault = false;
        e.device = CoreAudioSimulation::addDevice(spec);
        e.deviceUID = spec.uid;
    }
    // Published before the thread runs, so a device cycle due with the first block waits for it.
    impl.clock.setNextDue(impl.earliestDue(&which));
    impl.stopping.store(false);
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        std::vector<const Source*> sources;
        for (auto& e : impl.entries) sources.push_back(e.source);
        registry().running.emplace_back(&impl.clock, std::move(sources));
    }
    impl.running = true;
    impl.thread = std::thread([self = impl_] { self->run(); });
    return true;
}

void ARKSessionRunner::stop() {
    auto& impl = *impl_;
    if (!impl.running) return;
    if (!impl.captures.empty()) {
        // From an io block the captures only stop calling; they are closed by the next start or
        // the destructor.
        if (tKitThreadOf == &impl)
            for (auto& capture : impl.captures) capture->requestStop();
        else
            impl.captures.clear();
        impl.running = false;
        registry().runningSessions.fetch_sub(int(impl.entries.size()));
        return;
    }
    impl.stopping.store(true);
    DispatchSimulation::wakeClockWaiters();
    // Called from an io block, the thread ends after that block returns; it is joined by the
    // next start or the destructor.
    if (tKitThreadOf != &impl) impl.thread.join();
    impl.running = false;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto& running = registry().running;
        running.erase(std::remove_if(running.begin(), running.end(), [&](const auto& r) { return r.first == &impl.clock; }),
                      running.end());
    }
    impl.clock.setNextDue(CoreAudioSimulation::ClockClient::kIdle);
    for (auto& e : impl.entries) {
        if (e.session->mutesProcess()) e.source->mutingSessions.fetch_sub(1);
        registry().runningSessions.fetch_sub(1);
        // Only the device this runner added: a reset of the audio stand-in may have reused its id.
        if (e.device && deviceUID(e.device) == e.deviceUID) CoreAudioSimulation::removeDevice(e.device);
        e.device = 0;
    }
}

bool ARKSessionRunner::isRunning() const { return impl_->running; }

namespace CaptureKitSimulation {

bool playAudio(const std::string& bundleIdentifier, const Audio& audio) {
    if (!validFormat(audio)) return false;
    publish(bundleIdentifier, audio);
    return true;
}

void stopAudio(const std::string& bundleIdentifier) {
    Audio silent;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        silent = *sourceLocked(bundleIdentifier).audio.load();
    }
    silent.signal = Signal::Silence;
    publish(bundleIdentifier, silent);
}

bool changeFormat(const std::string& bundleIdentifier, double sampleRate, uint32_t channels, uint32_t blockFrames) {
    Audio next;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        next = *sourceLocked(bundleIdentifier).audio.load();
    }
    next.sampleRate = sampleRate;
    next.channels = channels;
    next.blockFrames = blockFrames;
    return playAudio(bundleIdentifier, next);
}

pid_t launchApplication(const AppKitSimulation::Application& application, const Audio& audio) {
    if (!playAudio(application.bundleIdentifier, audio)) return 0;
    return AppKitSimulation::launchApplication(application);
}

bool isMuted(const std::string& bundleIdentifier) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return sourceLocked(bundleIdentifier).mutingSessions.load() > 0;
}

int runningSessions() { return registry().runningSessions.load(); }

bool usePipeWire(std::string* error) { return capturekit::usePipeWire(error); }

void setGuardProgram(const std::string& path) { capturekit::setCaptureGuardProgram(path); }

bool syncPipeWire(int timeoutMs) { return capturekit::syncPipeWire(timeoutMs); }

bool postPipeWireEvent(std::function<void()> work) { return capturekit::postPipeWireEvent(std::move(work)); }

void installDemoPreset() {
    Audio tone;
    tone.signal = Signal::Tone;
    launchApplication({"com.example.ToneGenerator", "Tone Generator"}, tone);
}

void reset() {
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (const auto& [id, source] : registry().sources) ids.push_back(id);
    }
    for (const auto& id : ids) publish(id, Audio{48000.0, 2, 512, Signal::Silence});
    capturekit::resetACE();
}

}  // namespace CaptureKitSimulation
