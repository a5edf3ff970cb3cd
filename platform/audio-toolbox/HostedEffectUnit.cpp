#include "audio-toolbox/HostedEffectUnit.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectChainHosts.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHostWire.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/Simulation.h"
#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

STANDIN_LOG_MODULE("EffectHosts");

namespace AudioToolboxInternal {

using namespace EffectHostWire;

namespace {

constexpr int64_t kMillis = 1000000;
constexpr int64_t kDeadlineLeast = 300000;  // 0.3 ms, where the cycle is long enough
constexpr double kBudgetShare = 0.5;        // of the cycle, for every hand-off of it together
constexpr UInt32 kFadeFrames = 64;
constexpr auto kAnswerWait = std::chrono::milliseconds(50);
constexpr size_t kMaxAsked = 4096;  // a host's requests without an answer

std::mutex gStartingMutex;
std::vector<AudioComponentDescription> gSimulatedStarting;  // tests' effects starting

bool sameEffect(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

// The data thread's cycle: every hand-off of it waits until its start plus the budget.
struct Budget {
    int64_t start = 0;
    int64_t period = 0;
    uint64_t cycle = 0;  // the device's time of it, 0 when unknown
};
thread_local Budget tBudget;

void beginCycle(int64_t period, int64_t now, uint64_t cycle = 0) noexcept {
    // A new cycle: the period changed, the device's time is another, or (unknown) most of a
    // period passed since the last one began (every hand-off of a cycle is over by half of it).
    // A cycle that began late may be followed by one that begins early: the time alone would
    // take the second for the first, and its hand-offs would find the budget already spent.
    if (period != tBudget.period || (cycle != 0 ? cycle != tBudget.cycle : now - tBudget.start >= period * 3 / 4)) {
        tBudget.start = now;
        tBudget.period = period;
        tBudget.cycle = cycle;
    }
}

int64_t deadlineOf(int64_t period) noexcept {
    beginCycle(period, monotonicNanos());
    int64_t least = gDeadlineLeast.load(std::memory_order_relaxed);
    // The least deadline never takes most of a short cycle, unless a test asked for it.
    if (least == kDeadlineLeast) least = std::min(least, int64_t(double(period) * 0.8));
    return tBudget.start + std::max(int64_t(double(period) * kBudgetShare), least);
}

// Until the host has done the cycle handed over, or the deadline: true when it has.
bool waitDone(Shared& s, uint32_t sequence, int64_t deadline) noexcept {
    if (s.done.load(std::memory_order_acquire) == sequence) return true;
    s.programWaiting.store(1, std::memory_order_seq_cst);
    bool done = false;
    for (;;) {
        const uint32_t now = s.done.load(std::memory_order_seq_cst);
        if (now == sequence) {
            done = true;
            break;
        }
        const int64_t left = deadline - monotonicNanos();
        if (left <= 0) break;
        futexWait(s.done, now, left);
    }
    s.programWaiting.store(0, std::memory_order_relaxed);
    return done;
}

void copyPlanes(const AudioBufferList& in, AudioBufferList& out, UInt32 frames) {
    for (UInt32 c = 0; c < std::min(in.mNumberBuffers, out.mNumberBuffers); ++c)
        if (out.mBuffers[c].mData != in.mBuffers[c].mData)
            std::memcpy(out.mBuffers[c].mData, in.mBuffers[c].mData, frames * sizeof(float));
}

}  // namespace

std::atomic<bool> gHostingEnabled{false};
std::atomic<int64_t> gDeadlineLeast{kDeadlineLeast};
std::atomic<int64_t> gRenderLimitLeast{500 * kMillis};
std::atomic<int64_t> gRequestLimit{5000 * kMillis};
std::atomic<int64_t> gLoadLimit{30000 * kMillis};

void noteEffectCycleStart(int64_t periodNanos, uint64_t cycle) noexcept {
    beginCycle(periodNanos, monotonicNanos(), cycle);
}

bool hostsComponent(const Component& c) {
    if (!gHostingEnabled.load()) return false;
    if (c.hosted) return c.hosted->listing != nullptr;
    return !c.builtIn && !c.effect && !c.version3 && !c.passThrough && !c.bundlePath.empty();
}

// ---- the unit ------------------------------------------------------------------------------

AudioUnitBase* HostedEffectUnit::create(Component* component, OSStatus* status) {
    auto member = std::make_shared<HostedMember>();
    member->key = AudioEffectGuard::effectKey(component->description);
    member->name = component->name;
    member->description = component->description;
    member->makeFields = makeFields(*component);
    auto chain = std::make_shared<EffectChain>();
    chain->order.push_back(member);
    member->chain = chain;
    EffectHostSupervisor::addMember(member);
    *status = noErr;
    auto* unit = new HostedEffectUnit(component, member);
    // Made in a host a moment from now (grouped with its chain by then, or alone), so that its
    // parameters are known before it is initialised; an effect bypassed meanwhile gets none.
    EffectHostSupervisor::rebuildSoon(chain);
    return unit;
}

HostedEffectUnit::HostedEffectUnit(Component* component, std::shared_ptr<HostedMember> member)
    : AudioUnitBase(component, 1, 1), mMember(std::move(member)) {
    mMember->unit.store(handle());
}

HostedEffectUnit::~HostedEffectUnit() {
    prepareForDisposal();
    EffectHostSupervisor::retire(mMember->placement.exchange(nullptr));
}

void HostedEffectUnit::prepareForDisposal() {
    if (!mMember->alive.exchange(false)) return;
    mMember->unit.store(nullptr);
    std::shared_ptr<EffectChain> chain;
    {
        std::lock_guard<std::mutex> lock(mMember->mutex);
        chain = mMember->chain;
    }
    if (chain) EffectHostSupervisor::rebuildSoon(chain);
}

bool HostedEffectUnit::ready() const {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    return p && p->host && p->host->ready.load(std::memory_order_acquire) && !p->host->failed.load() && initialized();
}

uint64_t HostedEffectUnit::missedCycles() const {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    return p && p->host ? p->host->missed.load(std::memory_order_relaxed) : 0;
}

pid_t HostedEffectUnit::hostProcess() const {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    return p && p->host ? p->host->pid : -1;
}

OSStatus HostedEffectUnit::validateFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& format) {
    if (!isSupportedFormat(format) || !isNonInterleaved(format) || format.mBitsPerChannel != 32 ||
        (format.mFormatFlags & kAudioFormatFlagIsFloat) == 0 || format.mChannelsPerFrame == 0 ||
        format.mChannelsPerFrame > kMaxHostChannels)
        return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus HostedEffectUnit::onInitialize() {
    const auto& format = mOutputFormats[0];
    if (mInputFormats[0].mChannelsPerFrame != format.mChannelsPerFrame ||
        mInputFormats[0].mSampleRate != format.mSampleRate)
        return kAudioUnitErr_FormatNotSupported;
    std::shared_ptr<EffectChain> chain;
    {
        std::lock_guard<std::mutex> lock(mMember->mutex);
        mMember->rate = format.mSampleRate;
        mMember->channels = format.mChannelsPerFrame;
        mMember->maxFrames = std::min<UInt32>(maxFrames(), kMaxFrames);
        chain = mMember->chain;
    }
    // Its host at another format renders nothing of it until it has taken this one.
    if (const Placement* p = mMember->placement.load(std::memory_order_acquire); p && p->host) {
        std::lock_guard<std::mutex> lock(p->host->mutex);
        if (p->host->rate != format.mSampleRate || p->host->channels != format.mChannelsPerFrame)
            p->host->ready.store(false);
    }
    // A format taken anew may be one its host can prepare it for.
    mMember->unprepared.store(false);
    mDry = true;
    if (chain) EffectHostSupervisor::rebuildSoon(chain);
    return noErr;
}

// ---- rendering -----------------------------------------------------------------------------

bool HostedEffectUnit::post(ChainHost& host, const Placement& p, const AudioBufferList& in, UInt32 frames,
                            const AudioTimeStamp& time) noexcept {
    Shared& s = *host.shared;
    // The cycle's budget runs from its first hand-over, not from the first wait: a data thread
    // held up between the two gives no chain more time.
    beginCycle(host.periodNanos.load(std::memory_order_relaxed), monotonicNanos());
    // Still busy with a cycle it missed: this one plays through as well.
    const uint32_t sent = s.sent.load(std::memory_order_relaxed);
    if (s.done.load(std::memory_order_acquire) != sent) return false;
    // Run members all bypassed: nothing to hand over.
    bool any = false;
    for (uint32_t i = p.first; i < p.first + p.count && i < host.members.size(); ++i) {
        HostedMember& m = *host.members[i];
        if (m.anyPending.load(std::memory_order_relaxed)) EffectHostSupervisor::pushPending(m);
        any |= m.bypass.load(std::memory_order_relaxed) == 0;
    }
    if (!any) return false;
    const UInt32 channels = std::min<UInt32>(in.mNumberBuffers, kMaxHostChannels);
    for (UInt32 c = 0; c < channels; ++c)
        std::memcpy(s.in[c], in.mBuffers[c].mData, frames * sizeof(float));
    s.frames.store(frames, std::memory_order_relaxed);
    s.channels.store(channels, std::memory_order_relaxed);
    s.first.store(p.first, std::memory_order_relaxed);
    s.count.store(p.count, std::memory_order_relaxed);
    s.sampleTime.store(time.mSampleTime, std::memory_order_relaxed);
    s.sent.store(sent + 1, std::memory_order_seq_cst);
    if (s.hostSleeping.load(std::memory_order_seq_cst)) futexWake(s.sent);
    return true;
}

bool HostedEffectUnit::take(ChainHost& host, UInt32 frames, AudioBufferList& out) noexcept {
    Shared& s = *host.shared;
    const uint32_t sequence = s.sent.load(std::memory_order_relaxed);
    const int64_t period = host.periodNanos.load(std::memory_order_relaxed);
    const int64_t deadline = deadlineOf(period);
    // No spinning: measured, a spin costs more CPU than the wake it saves (a host's wake-up takes
    // longer than a light run renders). A host done before the wait is not woken for nothing.
    if (!waitDone(s, sequence, deadline)) return false;
    if (s.renderStatus.load(std::memory_order_relaxed) != noErr) return false;
    const UInt32 channels = std::min<UInt32>(out.mNumberBuffers, kMaxHostChannels);
    // The host's output is untrusted and may still change: what is checked is the copy that plays,
    // and what no device may play never leaves the chain (the caller plays the input over it).
    const float* planes[kMaxHostChannels];
    for (UInt32 c = 0; c < channels; ++c) {
        std::memcpy(out.mBuffers[c].mData, s.out[c], frames * sizeof(float));
        planes[c] = static_cast<const float*>(out.mBuffers[c].mData);
    }
    return playable(planes, channels, frames);
}

void HostedEffectUnit::keepLast(const AudioBufferList& out, UInt32 frames) noexcept {
    if (frames == 0) return;
    for (UInt32 c = 0; c < std::min<UInt32>(out.mNumberBuffers, 16); ++c)
        mLast[c] = static_cast<const float*>(out.mBuffers[c].mData)[frames - 1];
}

void HostedEffectUnit::playInput(const AudioBufferList& in, AudioBufferList& out, UInt32 frames) noexcept {
    copyPlanes(in, out, frames);
    if (mDry || frames == 0) return;
    // From the effect's sound to the input without a step: the difference at the switch fades out.
    const UInt32 n = std::min(frames, kFadeFrames);
    for (UInt32 c = 0; c < std::min<UInt32>(out.mNumberBuffers, 16); ++c) {
        auto* y = static_cast<float*>(out.mBuffers[c].mData);
        const float step = mLast[c] - y[0];
        for (UInt32 i = 0; i < n; ++i) y[i] += step * (1.0f - float(i + 1) / float(n));
    }
    mDry = true;
}

void HostedEffectUnit::fadeIn(const AudioBufferList& in, AudioBufferList& out, UInt32 frames) noexcept {
    if (!mDry) return;
    mDry = false;
    const UInt32 n = std::min(frames, kFadeFrames);
    for (UInt32 c = 0; c < std::min(in.mNumberBuffers, out.mNumberBuffers); ++c) {
        const auto* x = static_cast<const float*>(in.mBuffers[c].mData);
        auto* y = static_cast<float*>(out.mBuffers[c].mData);
        for (UInt32 i = 0; i < n; ++i) {
            const float g = float(i + 1) / float(n);
            y[i] = x[i] + (y[i] - x[i]) * g;
        }
    }
}

void HostedEffectUnit::prepareRender(const AudioTimeStamp& time, UInt32 frames) {
    mPrefetch = {};
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    if (!p || p->role != Role::Tail || !p->host || !p->host->ready.load(std::memory_order_acquire) ||
        p->host->failed.load(std::memory_order_relaxed) || frames > std::min<UInt32>(maxFrames(), kMaxFrames))
        return;
    if (!tryAcquireGate()) return;
    if (initialized()) {
        AudioBufferList* in = mInputBuffers[0].list(frames);
        AudioUnitRenderActionFlags flags = 0;
        if (pullInput(0, &flags, time, frames, in) == noErr) {
            mPrefetch.host = p->host.get();
            mPrefetch.sampleTime = time.mSampleTime;
            mPrefetch.frames = frames;
            mPrefetch.posted = post(*p->host, *p, *in, frames, time);
        }
    }
    releaseGate();
}

OSStatus HostedEffectUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                        UInt32 frames, AudioBufferList* out) {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    ChainHost* host = p ? p->host.get() : nullptr;
    const Float64 rate = mOutputFormats[0].mSampleRate;
    AudioBufferList* in = mInputBuffers[0].list(frames);
    const bool prefetched = mPrefetch.host != nullptr && mPrefetch.host == host && mPrefetch.frames == frames &&
                            mPrefetch.sampleTime == time.mSampleTime;
    bool posted = prefetched && mPrefetch.posted;
    mPrefetch = {};
    if (!prefetched)
        if (OSStatus status = pullInput(0, flags, time, frames, in)) return status;
    // The run's last, placed in a host that renders its chain (a fault's host renders nothing more).
    const bool placed = host && p->role == Role::Tail && !host->failed.load(std::memory_order_relaxed);
    bool any = false;
    if (placed)
        for (uint32_t i = p->first; i < p->first + p->count && i < host->members.size(); ++i)
            any |= host->members[i]->bypass.load(std::memory_order_relaxed) == 0;
    const bool tail = placed && host->ready.load(std::memory_order_acquire) && frames <= kMaxFrames &&
                      in->mNumberBuffers == out->mNumberBuffers;
    if (!tail) {
        // Not the run's last (its host renders it with the run), or no host renders it now. A
        // placed run whose host is not ready (taking another format) or cannot take this slice
        // plays its input in place of its effects: a miss.
        if (placed && any) host->missed.fetch_add(1, std::memory_order_relaxed);
        playInput(*in, *out, frames);
        keepLast(*out, frames);
        return noErr;
    }
    if (rate > 0) host->periodNanos.store(int64_t(double(frames) * 1e9 / rate), std::memory_order_relaxed);
    if (!prefetched) posted = post(*host, *p, *in, frames, time);
    if (posted && take(*host, frames, *out)) {
        fadeIn(*in, *out, frames);
    } else {
        if (any) host->missed.fetch_add(1, std::memory_order_relaxed);
        playInput(*in, *out, frames);
    }
    keepLast(*out, frames);
    EffectHostSupervisor::takeHostValues(*host);
    return noErr;
}

// ---- properties ----------------------------------------------------------------------------

OSStatus HostedEffectUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                           UInt32* size, Boolean* writable) {
    switch (id) {
        case kAudioUnitProperty_Latency: {
            if (data == nullptr) {
                *size = sizeof(Float64);
                if (writable) *writable = false;
                return noErr;
            }
            if (*size < sizeof(Float64)) return kAudio_ParamError;
            const Float64 latency = mMember->latencySeconds.load();
            std::memcpy(data, &latency, sizeof latency);
            *size = sizeof latency;
            return noErr;
        }
        case kAudioUnitProperty_BypassEffect: {
            if (data == nullptr) {
                *size = sizeof(UInt32);
                if (writable) *writable = true;
                return noErr;
            }
            if (*size < sizeof(UInt32)) return kAudio_ParamError;
            const UInt32 on = mMember->bypass.load();
            std::memcpy(data, &on, sizeof on);
            *size = sizeof on;
            return noErr;
        }
        default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus HostedEffectUnit::setUngatedProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                                              const void* data, UInt32 size) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < sizeof(UInt32)) return kAudio_ParamError;
    UInt32 on;
    std::memcpy(&on, data, sizeof on);
    on = on != 0 ? 1 : 0;
    if (mMember->bypass.exchange(on) == on) return noErr;
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    if (p && p->host) p->host->shared->members[p->index].bypass.store(on);
    // An effect turned on that no host renders gets one with its chain; a host whose effects
    // are all off is ended.
    bool rebuild = !on && (!p || p->role == Role::None || !p->host || p->host->failed.load());
    if (on && p && p->host) {
        bool all = true;
        for (auto& m : p->host->members) all &= m->bypass.load() != 0;
        rebuild = all;
    }
    if (rebuild) {
        std::shared_ptr<EffectChain> chain;
        {
            std::lock_guard<std::mutex> lock(mMember->mutex);
            chain = mMember->chain;
        }
        if (chain) EffectHostSupervisor::rebuildSoon(chain);
    }
    return noErr;
}

OSStatus HostedEffectUnit::reset() {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    if (p && p->host && p->host->ready.load()) p->host->send(Writer(Message::Reset).u32(p->index).take());
    return noErr;
}

// ---- parameters ----------------------------------------------------------------------------

int HostedEffectUnit::slotOf(AudioUnitParameterID id) const {
    const uint32_t count = mMember->parameterCount.load(std::memory_order_acquire);
    if (id < count && mMember->ids[id].load(std::memory_order_relaxed) == id) return int(id);
    for (uint32_t slot = 0; slot < count; ++slot)
        if (mMember->ids[slot].load(std::memory_order_relaxed) == id) return int(slot);
    return -1;
}

OSStatus HostedEffectUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidParameter;
    const int slot = slotOf(id);
    if (slot < 0) return kAudioUnitErr_InvalidParameter;
    *value = mMember->values[slot].load(std::memory_order_relaxed);
    return noErr;
}

OSStatus HostedEffectUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue value) {
    if (scope != kAudioUnitScope_Global || element != 0 || !std::isfinite(value)) return kAudioUnitErr_InvalidParameter;
    const int slot = slotOf(id);
    if (slot < 0) {
        if (mMember->parametersKnown.load(std::memory_order_acquire)) return kAudioUnitErr_InvalidParameter;
        // Before the host reported the effect: kept and set once it has (the lock is never held
        // long; an audio thread that finds it taken drops the value).
        std::unique_lock<std::mutex> lock(mMember->mutex, std::try_to_lock);
        if (!lock.owns_lock() || mMember->parametersKnown.load()) return kAudioUnitErr_InvalidParameter;
        if (mMember->earlySets.size() < kMaxParameters) mMember->earlySets.emplace_back(id, value);
        return noErr;
    }
    if (!mMember->writable[slot].load(std::memory_order_relaxed)) return kAudioUnitErr_InvalidParameter;
    if (!(value >= mMember->minimum[slot].load(std::memory_order_relaxed) &&
          value <= mMember->maximum[slot].load(std::memory_order_relaxed)))
        return kAudioUnitErr_InvalidParameter;
    mMember->values[slot].store(value, std::memory_order_relaxed);
    mMember->pending[slot / 64].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
    mMember->anyPending.store(true, std::memory_order_release);
    mMember->changedSinceState.store(true, std::memory_order_relaxed);
    return noErr;
}

void HostedEffectUnit::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    if (scope != kAudioUnitScope_Global) return;
    std::lock_guard<std::mutex> lock(mMember->mutex);
    if (!mMember->parameters) return;
    for (const auto& p : mMember->parameters->entries) ids.push_back(p.id);
}

bool HostedEffectUnit::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    std::lock_guard<std::mutex> lock(mMember->mutex);
    if (!mMember->parameters) return false;
    const int slot = mMember->parameters->slotOf(id);
    if (slot < 0) return false;
    info = mMember->parameters->entries[size_t(slot)].info;
    return true;
}

std::vector<std::string> HostedEffectUnit::parameterValueStrings(AudioUnitParameterID id) const {
    std::lock_guard<std::mutex> lock(mMember->mutex);
    if (!mMember->parameters) return {};
    const int slot = mMember->parameters->slotOf(id);
    return slot < 0 ? std::vector<std::string>() : mMember->parameters->entries[size_t(slot)].valueStrings;
}

// A value's text: what the host said of it before, or of the value it described; otherwise it is
// asked for and the caller shows the number until the answer comes (its row is told then).
bool HostedEffectUnit::parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(mMember->mutex);
        if (!mMember->parameters) return false;
        const int slot = mMember->parameters->slotOf(id);
        if (slot < 0) return false;
        const ParameterEntry& entry = mMember->parameters->entries[size_t(slot)];
        if (entry.hasText && entry.reportedValue == value) {
            text = entry.text;
            return true;
        }
        auto it = mMember->texts.find({id, value});
        if (it != mMember->texts.end()) {
            text = it->second;
            return !text.empty();
        }
    }
    if (!p || !p->host || !p->host->ready.load() || p->host->failed.load()) return false;
    uint32_t request;
    {
        std::lock_guard<std::mutex> lock(p->host->mutex);
        // A host that leaves its questions unanswered is asked no more of them.
        if (p->host->asked.size() >= kMaxAsked) return false;
        request = p->host->nextId++;
        p->host->asked[request] = uint32_t(Message::TextAnswer);
    }
    EffectHostSupervisor::noteTextRequest(p->host.get(), request, mMember, id, value);
    p->host->send(Writer(Message::Text, request).u32(p->index).u32(id).f32(value).take());
    return false;
}

bool HostedEffectUnit::parameterValueForText(AudioUnitParameterID id, const std::string& text,
                                             AudioUnitParameterValue& value) const {
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    if (!p || !p->host || !p->host->ready.load() || p->host->failed.load() || slotOf(id) < 0) return false;
    ChainHost& host = *p->host;
    uint32_t request;
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        request = host.nextId++;
        host.asked[request] = uint32_t(Message::ValueAnswer);
    }
    host.send(Writer(Message::ValueForText, request).u32(p->index).u32(id).text(text).take());
    // The user typed it: a short wait for the answer, else the text is not taken.
    std::unique_lock<std::mutex> lock(host.mutex);
    host.answeredText.wait_for(lock, kAnswerWait, [&] { return host.answers.count(request) || host.gone.load(); });
    auto it = host.answers.find(request);
    if (it == host.answers.end()) {
        // Still asked: an answer that comes late is taken and dropped, no broken protocol.
        if (auto asked = host.asked.find(request); asked != host.asked.end()) asked->second = 0;
        return false;
    }
    const std::string answer = std::move(it->second);
    host.answers.erase(it);
    lock.unlock();
    Reader r(answer);
    const bool found = r.u32() != 0;
    value = r.f32();
    return found && r.ok() && std::isfinite(value);
}

// ---- state ---------------------------------------------------------------------------------

bool HostedEffectUnit::hasState() const {
    // Not known before the host made the effect: a state set meanwhile is kept and carried out.
    std::lock_guard<std::mutex> lock(mMember->mutex);
    return !mMember->parametersKnown.load() || mMember->hasState || !mMember->lastState.empty();
}

std::vector<UInt8> HostedEffectUnit::state() {
    // The last one the host reported: asked for again a moment after each change, and at the
    // quit (collectStates); stateSerial tells a reader when a newer one came.
    std::lock_guard<std::mutex> lock(mMember->mutex);
    return mMember->lastState;
}

void HostedEffectUnit::setState(const UInt8* bytes, size_t size) {
    if (size == 0) return;
    {
        std::lock_guard<std::mutex> lock(mMember->mutex);
        // Its own last state given back (the configuration echoing what it read): nothing to do.
        if (mMember->stateKnown && !mMember->restorePending && mMember->lastState.size() == size &&
            std::equal(bytes, bytes + size, mMember->lastState.begin()))
            return;
        mMember->lastState.assign(bytes, bytes + size);
        mMember->stateKnown = true;
        mMember->restorePending = true;  // until the host reports the state the restore left
        // The state's values win over values set before it.
        for (auto& w : mMember->pending) w.store(0);
        mMember->earlySets.clear();
    }
    // To the host that renders it, and to one being made for it (which was given the state before).
    const Placement* p = mMember->placement.load(std::memory_order_acquire);
    if (p && p->host && !p->host->failed.load())
        p->host->send(Writer(Message::Restore).u32(p->index).bytes(std::vector<uint8_t>(bytes, bytes + size)).take());
    std::shared_ptr<EffectChain> chain;
    std::shared_ptr<ChainHost> next;
    {
        std::lock_guard<std::mutex> lock(mMember->mutex);
        chain = mMember->chain;
    }
    if (chain) {
        std::lock_guard<std::mutex> lock(chain->mutex);  // a chain's lock before its members'
        next = chain->next;
    }
    if (next && !next->failed.load())
        for (uint32_t i = 0; i < next->members.size(); ++i)
            if (next->members[i] == mMember)
                next->send(Writer(Message::Restore).u32(i).bytes(std::vector<uint8_t>(bytes, bytes + size)).take());
}

}  // namespace AudioToolboxInternal

namespace AudioEffectHosts {

using namespace AudioToolboxInternal;

void setEnabled(bool on) { gHostingEnabled.store(on); }
bool enabled() { return gHostingEnabled.load(); }

void groupChain(const std::vector<AudioUnit>& units) {
    std::vector<std::shared_ptr<HostedMember>> members;
    std::vector<std::weak_ptr<HostedMember>> order;
    for (AudioUnit u : units) {
        auto* hosted = u ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(u)) : nullptr;
        if (hosted) members.push_back(hosted->member());
        // One of ours between two of theirs divides their runs; at either end it changes nothing.
        if (hosted || (!order.empty() && !order.back().expired())) order.push_back(hosted ? hosted->member() : nullptr);
    }
    while (!order.empty() && order.back().expired()) order.pop_back();
    if (members.empty()) return;
    // Already one chain in this order: nothing to do.
    std::shared_ptr<EffectChain> chain;
    {
        std::lock_guard<std::mutex> lock(members.front()->mutex);
        chain = members.front()->chain;
    }
    if (chain) {
        std::lock_guard<std::mutex> lock(chain->mutex);
        bool same = chain->order.size() == order.size();
        for (size_t i = 0; same && i < order.size(); ++i) same = chain->order[i].lock() == order[i].lock();
        if (same) return;
    }
    auto grouped = std::make_shared<EffectChain>();
    grouped->order = order;
    std::vector<std::shared_ptr<EffectChain>> before;
    for (auto& m : members) {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->chain && std::find(before.begin(), before.end(), m->chain) == before.end()) before.push_back(m->chain);
        m->chain = grouped;
    }
    for (auto& old : before) {
        std::lock_guard<std::mutex> lock(old->mutex);
        old->order.erase(std::remove_if(old->order.begin(), old->order.end(),
                                        [&](const std::weak_ptr<HostedMember>& w) {
                                            auto m = w.lock();
                                            return !m || std::find(members.begin(), members.end(), m) != members.end();
                                        }),
                         old->order.end());
        // A host of members that all came along keeps rendering them until the chain's own is ready.
        for (auto* slot : {&old->host, &old->next}) {
            if (!*slot) continue;
            bool all = true;
            for (auto& hm : (*slot)->members) all &= std::find(members.begin(), members.end(), hm) != members.end();
            if (!all) continue;
            {
                std::lock_guard<std::mutex> hlock((*slot)->mutex);
                (*slot)->chain = grouped;
            }
            if (slot == &old->host && !grouped->host) grouped->host = *slot;
            else if (!grouped->next) grouped->next = *slot;
            else EffectHostSupervisor::end(**slot);
            slot->reset();
        }
    }
    for (auto& old : before) EffectHostSupervisor::rebuildSoon(old);
    EffectHostSupervisor::rebuildSoon(grouped);
}

size_t collectStates(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<std::tuple<std::shared_ptr<ChainHost>, std::shared_ptr<HostedMember>, uint32_t>> asked;
    for (auto& host : EffectHostSupervisor::hosts()) {
        if (!host->ready.load() || host->failed.load() || host->ending.load()) continue;
        for (uint32_t i = 0; i < host->members.size(); ++i) {
            auto& m = host->members[i];
            {
                std::lock_guard<std::mutex> lock(m->mutex);
                if (!m->hasState) continue;
            }
            asked.emplace_back(host, m, EffectHostSupervisor::requestState(*host, *m, i));
        }
    }
    size_t answered = 0;
    for (auto& entry : asked) {
        ChainHost& host = *std::get<0>(entry);
        HostedMember& m = *std::get<1>(entry);
        const uint32_t id = std::get<2>(entry);
        std::unique_lock<std::mutex> lock(m.mutex);
        if (m.answered.wait_until(lock, until, [&] { return m.stateAnswered >= id || host.gone.load(); }) &&
            m.stateAnswered >= id)
            ++answered;
    }
    return answered;
}

void endAll() {
    for (auto& host : EffectHostSupervisor::hosts()) EffectHostSupervisor::end(*host);
}

size_t hostCount() {
    size_t n = 0;
    for (auto& host : EffectHostSupervisor::hosts()) n += host->gone.load() ? 0 : 1;
    return n;
}

bool isStarting(const AudioComponentDescription& description) {
    {
        std::lock_guard<std::mutex> lock(gStartingMutex);
        for (const auto& d : gSimulatedStarting)
            if (sameEffect(d, description)) return true;
    }
    for (auto& m : EffectHostSupervisor::members()) {
        if (!sameEffect(m->description, description) || !m->alive.load() || m->faulted.load() ||
            m->unprepared.load() || m->bypass.load())
            continue;
        const Placement* p = m->placement.load(std::memory_order_acquire);
        bool initialised;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            initialised = m->rate > 0;
        }
        // Made and waiting for its format, or its format not taken yet.
        if (!initialised && m->parametersKnown.load()) continue;
        if (!p || !p->host || !p->host->ready.load()) return true;
    }
    return false;
}

void setChangeHandler(std::function<void()> handler) { EffectHostSupervisor::setChangeHandler(std::move(handler)); }

uint32_t stateSerial(AudioUnit unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted ? hosted->member()->stateSerial.load() : 0;
}

}  // namespace AudioEffectHosts

namespace AudioToolboxSimulation {

using namespace AudioToolboxInternal;

void setEffectHostTiming(std::chrono::microseconds deadlineLeast, std::chrono::milliseconds renderLimitLeast,
                         std::chrono::milliseconds requestLimit) {
    gDeadlineLeast.store(std::chrono::duration_cast<std::chrono::nanoseconds>(deadlineLeast).count());
    gRenderLimitLeast.store(std::chrono::duration_cast<std::chrono::nanoseconds>(renderLimitLeast).count());
    gRequestLimit.store(std::chrono::duration_cast<std::chrono::nanoseconds>(requestLimit).count());
    gLoadLimit.store(std::chrono::duration_cast<std::chrono::nanoseconds>(requestLimit).count());
}

void resetEffectHostTiming() {
    gDeadlineLeast.store(kDeadlineLeast);
    gRenderLimitLeast.store(500 * kMillis);
    gRequestLimit.store(5000 * kMillis);
    gLoadLimit.store(30000 * kMillis);
}

int effectHostProcess(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted ? hosted->hostProcess() : -1;
}

bool effectHostReady(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted && hosted->ready();
}

void setEffectStarting(const AudioComponentDescription& description, bool starting) {
    {
        std::lock_guard<std::mutex> lock(gStartingMutex);
        auto& v = gSimulatedStarting;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& d) { return sameEffect(d, description); }), v.end());
        if (starting) v.push_back(description);
    }
    EffectHostSupervisor::changed();
}

void clearEffectsStarting() {
    std::lock_guard<std::mutex> lock(gStartingMutex);
    gSimulatedStarting.clear();
}

uint64_t effectHostMissedCycles(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted ? hosted->missedCycles() : 0;
}

}  // namespace AudioToolboxSimulation
