// The effect host's render thread and the values both ways (EffectHostMembers.h).

#include "effect-host/EffectHostMembers.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/HostedPlugIns.h"

#include <pipewire/pipewire.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace EffectHostProcess {

using namespace AudioToolboxInternal;
using namespace AudioToolboxInternal::EffectHostWire;

Shared* gShared = nullptr;
Member gMembers[kMaxMembers];
std::atomic<uint32_t> gMemberCount{0};
thread_local Call tInside = Call::None;
thread_local uint32_t tInsideMember = 0;

namespace {

// Values the plug-in may change itself: its read-only ones (meters) every cycle, the others this
// many a cycle in turn.
constexpr uint32_t kScannedPerCycle = 64;
// The main thread applies values only while no cycle came for this long.
constexpr int64_t kRenderQuietNanos = 50 * 1000000LL;

std::atomic<int64_t> gLastRender{0};
// Slots the render thread scans every cycle (read-only parameters), by member; main thread
// writes them before the member is configured.
std::vector<uint32_t> gReadOnly[kMaxMembers];
uint32_t gScanAt[kMaxMembers];
std::unique_ptr<std::atomic<float>[]> gPublished[kMaxMembers];
std::unique_ptr<bool[]> gWritable[kMaxMembers];

void record(std::atomic<uint32_t>& call, std::atomic<uint32_t>& member, std::atomic<int64_t>& since, Call c,
            uint32_t index, int64_t now = monotonicNanos()) {
    since.store(now, std::memory_order_relaxed);
    member.store(index, std::memory_order_relaxed);
    call.store(uint32_t(c), std::memory_order_release);
    tInside = c;
    tInsideMember = index;
}

void clear(std::atomic<uint32_t>& call) {
    tInside = Call::None;
    call.store(uint32_t(Call::None), std::memory_order_release);
}

size_t indexOf(const Member& m) { return size_t(&m - gMembers); }

void publish(uint32_t index, uint32_t slot, float value, bool& changed) {
    std::atomic<float>& last = gPublished[index][slot];
    if (last.load(std::memory_order_relaxed) == value) return;
    last.store(value, std::memory_order_relaxed);
    MemberShared& ms = gShared->members[index];
    ms.fromHost[slot].store(value, std::memory_order_relaxed);
    ms.fromHostChanged[slot / 64].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
    changed = true;
}

// Values the program changed, each taken once; the plug-in's value is set where it differs.
// Its unit's gate held, inside a record. True when it called the plug-in.
bool applyChanged(Member& m, uint32_t index) {
    MemberShared& ms = gShared->members[index];
    const uint32_t count = uint32_t(m.ids.size());
    bool called = false;
    for (uint32_t w = 0; w < kParameterWords && w * 64 < count; ++w) {
        uint64_t bits = ms.toHostDirty[w].load(std::memory_order_relaxed);
        if (bits == 0) continue;
        bits = ms.toHostDirty[w].exchange(0, std::memory_order_acquire);
        while (bits) {
            const uint32_t slot = w * 64 + uint32_t(__builtin_ctzll(bits));
            bits &= bits - 1;
            if (slot >= count || !gWritable[index][slot]) continue;
            const float wanted = ms.toHost[slot].load(std::memory_order_relaxed);
            if (!std::isfinite(wanted)) continue;
            AudioUnitParameterValue now = 0;
            called = true;
            if (AudioUnitGetParameter(m.unit, m.ids[slot], kAudioUnitScope_Global, 0, &now) == noErr && now != wanted)
                AudioUnitSetParameter(m.unit, m.ids[slot], kAudioUnitScope_Global, 0, wanted, 0);
            // The program's own value is no change of the plug-in's: not sent back.
            gPublished[index][slot].store(wanted, std::memory_order_relaxed);
        }
    }
    return called;
}

// What the plug-in changed itself since the last look: its meters every cycle, the rest in turn.
void scanChanged(Member& m, uint32_t index, bool& changed) {
    const uint32_t count = uint32_t(m.ids.size());
    if (count == 0) return;
    auto look = [&](uint32_t slot) {
        AudioUnitParameterValue v = 0;
        if (AudioUnitGetParameter(m.unit, m.ids[slot], kAudioUnitScope_Global, 0, &v) == noErr && std::isfinite(v))
            publish(index, slot, v, changed);
    };
    for (uint32_t slot : gReadOnly[index]) look(slot);
    const uint32_t n = std::min(count, kScannedPerCycle);
    uint32_t at = gScanAt[index] % count;
    for (uint32_t k = 0; k < n; ++k, at = (at + 1) % count)
        if (gWritable[index][at]) look(at);
    gScanAt[index] = at;
}

// ---- rendering -----------------------------------------------------------------------------

struct Planes {
    UInt32 count;
    AudioBuffer buffers[kMaxHostChannels];
};

alignas(64) float gWork[2][kMaxHostChannels][kMaxFrames];

// The members of the hand-off in series. A member asked for that does not render (not configured
// at the running format, its unit being changed, its render failing, its output unplayable) makes
// the cycle no output of the effects: it is answered as not rendered, and the program plays the
// run's input, faded, and counts the cycle as missed.
void renderCycle(uint32_t sent) {
    const UInt32 frames = std::min(gShared->frames.load(std::memory_order_relaxed), kMaxFrames);
    const UInt32 channels = std::clamp<UInt32>(gShared->channels.load(std::memory_order_relaxed), 1, kMaxHostChannels);
    const uint32_t made = gMemberCount.load(std::memory_order_acquire);
    const uint32_t asked = std::min(gShared->count.load(std::memory_order_relaxed), kMaxMembers);
    const uint32_t first = std::min(gShared->first.load(std::memory_order_relaxed), made);
    const uint32_t last = std::min(first + asked, made);
    const float* source = &gShared->in[0][0];
    int into = 0;
    bool changed = false;
    // One clock reading where one call into plug-in code ends and the next begins.
    int64_t now = monotonicNanos();
    OSStatus answer = last - first == asked ? OSStatus(noErr) : OSStatus(kAudioUnitErr_Uninitialized);
    for (uint32_t i = first; i < last; ++i) {
        Member& m = gMembers[i];
        MemberShared& ms = gShared->members[i];
        if (ms.bypass.load(std::memory_order_relaxed)) {
            // Off: rendered as its input, but the program's values still reach it.
            if (m.unit && m.configured.load(std::memory_order_acquire) && m.base->tryAcquireGate()) {
                record(gShared->renderCall, gShared->renderMember, gShared->renderSince, Call::Parameter, i, now);
                if (applyChanged(m, i)) now = monotonicNanos();
                clear(gShared->renderCall);
                m.base->releaseGate();
            }
            continue;
        }
        // Being changed (a state, a format) or not at the running format: no output of its own.
        if (!m.unit || !m.configured.load(std::memory_order_acquire) || !m.base->tryAcquireGate()) {
            answer = kAudioUnitErr_Uninitialized;
            continue;
        }
        if (!m.configured.load(std::memory_order_acquire)) {
            m.base->releaseGate();
            answer = kAudioUnitErr_Uninitialized;
            continue;
        }
        const int64_t began = now;
        record(gShared->renderCall, gShared->renderMember, gShared->renderSince, Call::Parameter, i, began);
        // Its render is inside since the values were taken, or since its turn began when none were.
        const int64_t renderFrom = applyChanged(m, i) ? monotonicNanos() : began;
        record(gShared->renderCall, gShared->renderMember, gShared->renderSince, Call::Render, i, renderFrom);
        m.source = source;
        m.sourceStride = kMaxFrames;
        Planes list{};
        list.count = channels;
        float* outs[kMaxHostChannels];
        for (UInt32 c = 0; c < channels; ++c) {
            outs[c] = gWork[into][c];
            list.buffers[c] = {1, UInt32(frames * sizeof(float)), outs[c]};
        }
        AudioTimeStamp time{};
        time.mSampleTime = gShared->sampleTime.load(std::memory_order_relaxed);
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        // Through the unit's own render, the gate held all along (the owner takes it again there):
        // a change that came between would leave the render silent.
        const OSStatus status = AudioUnitRender(m.unit, &flags, &time, 0, frames, reinterpret_cast<AudioBufferList*>(&list));
        record(gShared->renderCall, gShared->renderMember, gShared->renderSince, Call::Parameter, i);
        if (m.configured.load(std::memory_order_acquire)) scanChanged(m, i, changed);
        clear(gShared->renderCall);
        m.base->releaseGate();
        now = monotonicNanos();
        // Only this thread writes it: no read-modify-write needed.
        ms.renderNanos.store(ms.renderNanos.load(std::memory_order_relaxed) + uint64_t(now - began),
                             std::memory_order_relaxed);
        if (status != noErr) {
            answer = status;
            continue;
        }
        // Output no device may play (not finite, or past +40 dBFS): the program hears of it
        // through the counts.
        if (!playable(outs, channels, frames)) {
            ms.badRun.fetch_add(1, std::memory_order_relaxed);
            ms.badCycles.fetch_add(1, std::memory_order_relaxed);
            answer = kAudioUnitErr_InvalidPropertyValue;
            continue;
        }
        if (ms.badRun.load(std::memory_order_relaxed) != 0) ms.badRun.store(0, std::memory_order_relaxed);
        source = &gWork[into][0][0];
        into ^= 1;
    }
    for (UInt32 c = 0; c < channels; ++c)
            std::memcpy(gShared->out[c], source + size_t(c) * kMaxFrames, frames * sizeof(float));
    if (changed) gShared->fromHostSerial.fetch_add(1, std::memory_order_release);
    if (gShared->renderStatus.load(std::memory_order_relaxed) != uint32_t(answer))
        gShared->renderStatus.store(uint32_t(answer), std::memory_order_relaxed);
    gLastRender.store(now, std::memory_order_relaxed);
    gShared->done.store(sent, std::memory_order_seq_cst);
    if (gShared->programWaiting.load(std::memory_order_seq_cst)) futexWake(gShared->done);
}

void renderLoop() {
    static char signalStack[64 * 1024];
    useAlternateSignalStack(signalStack, sizeof signalStack);
    uint32_t seen = gShared->done.load();
    while (!gShared->ending.load(std::memory_order_acquire)) {
        // Sleeps until the program hands a cycle over (it wakes the thread only while it sleeps).
        const uint32_t sent = gShared->sent.load(std::memory_order_acquire);
        if (sent == seen) {
            gShared->hostSleeping.store(1, std::memory_order_seq_cst);
            if (gShared->sent.load(std::memory_order_seq_cst) == seen && !gShared->ending.load())
                futexWait(gShared->sent, seen, -1);
            gShared->hostSleeping.store(0, std::memory_order_relaxed);
            continue;
        }
        renderCycle(sent);
        seen = sent;
    }
}

// Real-time priority as the program's data thread gets it: PipeWire's real-time module (directly
// where RLIMIT_RTPRIO allows it, else through RTKit) on the data loop of a context of our own,
// whose own thread then runs the render loop; without it a thread of ours asks for SCHED_FIFO.
pw_loop* gLoop = nullptr;
pw_context* gContext = nullptr;
pid_t gMainThread = 0;

void renderOnThreadOfOurOwn() {
    std::thread([] {
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
            sched_param param{};
            param.sched_priority = int(std::min<rlim_t>(limit.rlim_cur, 88));
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
        renderLoop();
    }).detach();
}

}  // namespace

Inside::Inside(Call call, uint32_t member) {
    record(gShared->controlCall, gShared->controlMember, gShared->controlSince, call, member);
}

Inside::~Inside() { clear(gShared->controlCall); }

void useAlternateSignalStack(char* stack, size_t size) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
}

[[noreturn]] void leave(int code) {
    // Whatever the plug-ins started goes with the host (a subreaper: every descendant, also one
    // that left the group); no plug-in's code is called again.
    endEveryDescendant();
    _exit(code);
}

void setParameterIds(Member& m, const std::vector<AudioUnitParameterID>& ids) {
    const size_t index = indexOf(m);
    // The render thread reads these under the gate (a configure may come while it renders).
    m.base->acquireGate();
    m.ids = ids;
    if (!gPublished[index]) {
        gPublished[index].reset(new std::atomic<float>[kMaxParameters]);
        gWritable[index].reset(new bool[kMaxParameters]);
    }
    gReadOnly[index].clear();
    for (uint32_t slot = 0; slot < ids.size(); ++slot) {
        gPublished[index][slot].store(NAN, std::memory_order_relaxed);
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof info;
        const bool described = AudioUnitGetProperty(m.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                                    ids[slot], &info, &size) == noErr;
        if (described && (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0) {
            if (info.cfNameString) CFRelease(info.cfNameString);
            if (info.unitName) CFRelease(info.unitName);
        }
        gWritable[index][slot] = !described || (info.flags & kAudioUnitParameterFlag_IsWritable) != 0;
        if (!gWritable[index][slot]) gReadOnly[index].push_back(slot);
    }
    gScanAt[index] = 0;
    m.base->releaseGate();
}

void publishAll(Member& m, uint32_t index) {
    bool changed = false;
    Inside inside(Call::Parameter, index);
    for (uint32_t slot = 0; slot < m.ids.size(); ++slot) {
        AudioUnitParameterValue v = 0;
        if (AudioUnitGetParameter(m.unit, m.ids[slot], kAudioUnitScope_Global, 0, &v) == noErr && std::isfinite(v))
            publish(index, slot, v, changed);
    }
    if (changed) gShared->fromHostSerial.fetch_add(1, std::memory_order_release);
}

void applyFromMainThread() {
    const uint32_t made = gMemberCount.load();
    // While cycles come the render thread applies them at its next, under the gates it holds
    // anyway: waited for a moment (a state read next has them).
    if (monotonicNanos() - gLastRender.load(std::memory_order_relaxed) < kRenderQuietNanos) {
        const int64_t until = monotonicNanos() + kRenderQuietNanos;
        auto clean = [made] {
            for (uint32_t i = 0; i < made; ++i)
                for (const auto& w : gShared->members[i].toHostDirty)
                    if (w.load(std::memory_order_relaxed) != 0) return false;
            return true;
        };
        while (!clean() && monotonicNanos() < until) usleep(500);
        if (monotonicNanos() - gLastRender.load(std::memory_order_relaxed) < kRenderQuietNanos) return;
    }
    for (uint32_t i = 0; i < made; ++i) {
        Member& m = gMembers[i];
        if (!m.unit) continue;
        m.base->acquireGate();
        {
            Inside inside(Call::Parameter, i);
            applyChanged(m, i);
        }
        m.base->releaseGate();
    }
}

OSStatus feedMember(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                    AudioBufferList* io) {
    const auto* m = static_cast<const Member*>(context);
    const UInt32 channels = std::clamp<UInt32>(gShared->channels.load(std::memory_order_relaxed), 1, kMaxHostChannels);
    if (m->source == nullptr || frames > kMaxFrames) return kAudio_ParamError;
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
        if (io->mBuffers[c].mData == nullptr) return kAudio_ParamError;
        std::memcpy(io->mBuffers[c].mData, m->source + size_t(std::min(c, channels - 1)) * m->sourceStride,
                    frames * sizeof(float));
    }
    return noErr;
}

void startRendering() {
    static bool started = false;
    if (started) return;
    started = true;
    gMainThread = pid_t(syscall(SYS_gettid));
    pw_init(nullptr, nullptr);
    gLoop = pw_loop_new(nullptr);
    if (gLoop) gContext = pw_context_new(gLoop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_data_loop* data = gContext ? pw_context_get_data_loop(gContext) : nullptr;
    if (data == nullptr) {
        renderOnThreadOfOurOwn();
        return;
    }
    // The loop runs an invoke in place while its thread has not entered it yet: the render loop
    // must never take the main thread, so such a call declines and is made again.
    auto onLoop = [](spa_loop*, bool, uint32_t, const void*, size_t, void*) -> int {
        if (pid_t(syscall(SYS_gettid)) == gMainThread) return -EAGAIN;
        renderLoop();
        return 0;
    };
    for (int tries = 0; tries < 2000; ++tries) {
        const int result = pw_loop_invoke(pw_data_loop_get_loop(data), onLoop, 0, nullptr, 0, false, nullptr);
        if (result != -EAGAIN) {
            if (result >= 0) return;
            break;
        }
        usleep(1000);
    }
    renderOnThreadOfOurOwn();
}

void stopRendering() {
    if (!gShared) return;
    gShared->ending.store(1);
    futexWake(gShared->sent);
}

}  // namespace EffectHostProcess
