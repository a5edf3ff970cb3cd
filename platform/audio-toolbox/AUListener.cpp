// Parameter and event listeners: registrations, merging on the host clock, and delivery by a
// run-loop source on the listener's own run loop.

#include "audio-toolbox/AudioUnitUtilities.h"
#include "audio-toolbox/ParameterNotices.h"

#include "dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace AudioToolboxInternal::ParameterNotices {
// createListener calls this once for each listener it creates, so repeated calls have to be
// harmless.
void startNoticeThread();
}

namespace {

using namespace AudioToolboxInternal;

// All four fields count, so the same ID in another scope or element is a different parameter.
// Property events are compared here too, with the property ID held in mParameterID. Callers
// therefore compare the event type as well; otherwise parameter 5 would match property 5 of the
// same unit, scope and element.
bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

bool isParameterEvent(AudioUnitEventType type) {
    return type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_BeginParameterChangeGesture ||
           type == kAudioUnitEvent_EndParameterChangeGesture;
}

// The events a listener may register: parameter events, and a unit's parameter list changing
// (a unit that learns its parameters late says so).
bool isListenedEvent(const AudioUnitEvent& event) {
    return isParameterEvent(event.mEventType) || (event.mEventType == kAudioUnitEvent_PropertyChange &&
                                                 event.mArgument.mProperty.mPropertyID == kAudioUnitProperty_ParameterList);
}

// A property event's fields, kept where a parameter's are (the same layout).
AudioUnitParameter target(const AudioUnitEvent& event) {
    if (event.mEventType != kAudioUnitEvent_PropertyChange) return event.mArgument.mParameter;
    const AudioUnitProperty& p = event.mArgument.mProperty;
    return {p.mAudioUnit, p.mPropertyID, p.mScope, p.mElement};
}

// To the microsecond: 0.1f is 0.100000001 s, and a tenth of a second is meant.
uint64_t nanoseconds(Float32 seconds) {
    // NaN, infinity, zero and negative times become 0, which means no delay. For 0.1f the product
    // is about 100000.0015 microseconds, which rounds to 100000 and gives 100000000 ns. Times
    // under half a microsecond also end up as 0.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return uint64_t(std::llround(double(seconds) * 1e6)) * 1000u;
}

struct Registration {
    void* object;
    AudioUnitEventType type;
    AudioUnitParameter parameter;
};

// One undelivered notice for one registration: a change that matches two registrations makes two
// entries, each with its own object pointer for the callback.
struct Pending {
    Registration registration;
    AudioUnitParameterValue value;
    uint64_t hostTime;   // of the latest change
    uint64_t firstTime;  // of the first change not yet delivered
};

// State of one listener, shared by the threads that enqueue, the timer blocks on a global queue
// and the run loop that performs. The callbacks, refCon, interval and granularity are set before
// the listener enters the registry and are read without the lock afterwards. The registrations,
// the pending notices, the delivery and timer times and the clearing of source are guarded by
// mutex.
class ListenerCore : public std::enable_shared_from_this<ListenerCore> {
public:
    AUParameterListenerProc parameterProc = nullptr;
    AUEventListenerProc eventProc = nullptr;
    void* refCon = nullptr;
    uint64_t interval = 0;
    uint64_t granularity = 0;
    CFRunLoopSourceRef source = nullptr;
    // Set under the mutex, but atomic because perform() also reads it between callbacks, when it
    // holds no lock.
    std::atomic<bool> disposed{false};

    std::mutex mutex;
    std::vector<Registration> registrations;
    std::vector<Pending> pending;
    // Keeps the interval from applying before the first delivery, when lastDelivery does not hold
    // a real time.
    bool deliveredOnce = false;
    uint64_t lastDelivery = 0;
    uint64_t timerAt = 0;  // 0: no wake-up scheduled

    // Lock held.
    uint64_t dueTime(const Pending& p) const {
        // Times in milliseconds, with granularity 100 and interval 50: a value change first seen
        // at 1000 is due at 1100, but after a delivery at 1080 it waits until 1130. Gestures and
        // property changes skip the granularity but still respect the interval. Nanoseconds are
        // added straight to host times, so one host tick has to be one nanosecond.
        uint64_t due = p.firstTime;
        if (p.registration.type == kAudioUnitEvent_ParameterValueChange) due += granularity;
        if (deliveredOnce) due = std::max(due, lastDelivery + interval);
        return due;
    }

    void enqueue(const Registration& r, AudioUnitParameterValue value, uint64_t hostTime, uint64_t now) {
        std::lock_guard<std::mutex> guard(mutex);
        // Checked under the lock that disposal also takes, so nothing is queued once disposal has
        // cleared the list and the source.
        if (disposed.load()) return;
        if (r.type == kAudioUnitEvent_ParameterValueChange) {
            for (auto& p : pending) {
                // Merges only while the earlier notice's window is open. With granularity 100 ms
                // and no interval in force, a change at 0 is due at 100: one at 60 replaces its
                // value, while one at 110, if the first is still waiting, becomes a new entry due
                // at 210. Gestures and property changes are never merged.
                if (p.registration.type == r.type && p.registration.object == r.object &&
                    sameParameter(p.registration.parameter, r.parameter) && now <= dueTime(p)) {
                    // firstTime is left alone on purpose. Moving it would push the due time back
                    // with each change, and a steadily moving parameter might never be reported.
                    p.value = value;
                    p.hostTime = hostTime;
                    scheduleLocked(now);
                    return;
                }
            }
        }
        pending.push_back({r, value, hostTime, now});
        scheduleLocked(now);
    }

    // Lock held: signal the source when something is due, else wake it when the first is.
    void scheduleLocked(uint64_t now) {
        // The disposed test also protects the signal below, since disposal sets source to null
        // under the same lock.
        if (pending.empty() || disposed.load()) return;
        uint64_t earliest = UINT64_MAX;
        for (const auto& p : pending) earliest = std::min(earliest, dueTime(p));
        if (earliest <= now) {
            CFRunLoopSourceSignal(source);
            return;
        }
        // A wake-up at or before this time is already on its way, and its block calls this method
        // again for whatever is still pending. Only an earlier due time needs another timer.
        if (timerAt != 0 && timerAt <= earliest) return;
        timerAt = earliest;
        // The block holds a weak reference, so a long delay does not keep a disposed listener
        // alive. The subtraction below cannot wrap, because earliest is later than now at this
        // point.
        std::weak_ptr<ListenerCore> weak = weak_from_this();
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(earliest - now)),
                       dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, earliest] {
                           auto core = weak.lock();
                           if (!core) return;
                           std::lock_guard<std::mutex> guard(core->mutex);
                           // A block that was overtaken by an earlier timer still runs. It must
                           // not clear the newer timerAt, so it compares against its own time
                           // first; the extra scheduling pass does no harm.
                           if (core->timerAt == earliest) core->timerAt = 0;
                           core->scheduleLocked(mach_absolute_time());
                       });
    }

    // On the listener's run loop.
    void perform() {
        // Due notices are moved out under the lock and delivered after it is released. The
        // callbacks may then add or remove registrations on this listener, which would deadlock on
        // the non-recursive mutex otherwise.
        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const uint64_t now = mach_absolute_time();
            std::vector<Pending> later;
            // Splits the list while keeping the queue order within both halves. The split must
            // come before lastDelivery changes below, because dueTime() depends on it.
            for (auto& p : pending) (dueTime(p) <= now ? due : later).push_back(p);
            pending.swap(later);
            if (!due.empty()) {
                deliveredOnce = true;
                lastDelivery = now;
            }
        }
        for (const auto& p : due) {
            // A callback may dispose the listener, so the check is repeated before each notice and
            // the rest are dropped.
            if (disposed.load()) return;
            if (parameterProc) {
                // The event calls accept the same kind of handle, so a gesture or property
                // registration can end up on a parameter listener; its callback cannot express
                // those, and they are skipped.
                if (p.registration.type == kAudioUnitEvent_ParameterValueChange)
                    parameterProc(refCon, p.registration.object, &p.registration.parameter, p.value);
            } else if (eventProc) {
                AudioUnitEvent event{};
                event.mEventType = p.registration.type;
                const AudioUnitParameter& r = p.registration.parameter;
                // Reverses the mapping made by target(): the property ID travelled in
                // mParameterID.
                if (event.mEventType == kAudioUnitEvent_PropertyChange)
                    event.mArgument.mProperty = {r.mAudioUnit, r.mParameterID, r.mScope, r.mElement};
                else
                    event.mArgument.mParameter = r;
                eventProc(refCon, p.registration.object, &event, p.hostTime, p.value);
            }
        }
        // Notices left in pending, or queued during the callbacks, need a new signal or timer.
        // Their due times have also moved, since this delivery restarted the interval.
        std::lock_guard<std::mutex> guard(mutex);
        scheduleLocked(mach_absolute_time());
    }
};

class ListenerRegistry {
public:
    static ListenerRegistry& get() {
        // Allocated once and never deleted, so a thread still running while the process exits does
        // not find a destroyed registry.
        static auto* registry = new ListenerRegistry();
        return *registry;
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<ListenerCore>> listeners;
};

// Constant-initialised: a render thread may ask before any listener (or the registry) exists.
std::atomic<int> gListenerCount{0};

}  // namespace

// The handle given to clients. deliverListeners recognises a sender by comparing the core inside
// it, not the handle's address.
struct AUListenerBase {
    std::shared_ptr<ListenerCore> core;
};

namespace AudioToolboxInternal::ParameterNotices {

// A cheap hint without a lock. The relaxed load orders nothing else, so the listener list itself
// must still be read under the registry mutex.
bool anyListener() { return gListenerCount.load(std::memory_order_relaxed) > 0; }

void deliverListeners(AUListenerBase* sender, const AudioUnitEvent& event, AudioUnitParameterValue value,
                      uint64_t hostTime) {
    if (!isListenedEvent(event)) return;
    const AudioUnitParameter about = target(event);
    std::vector<std::shared_ptr<ListenerCore>> targets;
    {
        auto& registry = ListenerRegistry::get();
        std::lock_guard<std::mutex> guard(registry.mutex);
        // Copying the list keeps each core alive through the loop and lets the registry lock go
        // before any core lock is taken, so the two are never held together here.
        targets = registry.listeners;
    }
    const uint64_t now = mach_absolute_time();
    for (const auto& core : targets) {
        // The sender does not hear its own change; with a null sender no listener is left out.
        if (sender != nullptr && sender->core == core) continue;
        std::vector<Registration> matching;
        {
            // The matches are copied first because enqueue() takes this same mutex.
            std::lock_guard<std::mutex> guard(core->mutex);
            for (const auto& r : core->registrations)
                if (r.type == event.mEventType && sameParameter(r.parameter, about))
                    matching.push_back(r);
        }
        for (const auto& r : matching) core->enqueue(r, value, hostTime, now);
    }
}

}  // namespace AudioToolboxInternal::ParameterNotices

namespace {

OSStatus createListener(AUParameterListenerProc parameterProc, AUEventListenerProc eventProc, void* refCon,
                        CFRunLoopRef runLoop, CFStringRef mode, Float32 interval, Float32 granularity,
                        AUListenerBase** out) {
    if (out == nullptr) return kAudio_ParamError;
    *out = nullptr;
    if ((parameterProc == nullptr && eventProc == nullptr) || runLoop == nullptr || mode == nullptr)
        return kAudio_ParamError;
    // Done before the listener becomes visible in the registry.
    ParameterNotices::startNoticeThread();
    auto core = std::make_shared<ListenerCore>();
    core->parameterProc = parameterProc;
    core->eventProc = eventProc;
    core->refCon = refCon;
    core->interval = nanoseconds(interval);
    core->granularity = nanoseconds(granularity);
    CFRunLoopSourceContext context{};
    // The source owns a heap-allocated strong reference to the core, which the release callback
    // deletes along with the source's context. The core in turn keeps the reference from
    // CFRunLoopSourceCreate, and AUListenerDispose breaks this cycle.
    context.info = new std::shared_ptr<ListenerCore>(core);
    context.release = [](const void* info) { delete static_cast<const std::shared_ptr<ListenerCore>*>(info); };
    context.perform = [](void* info) { (*static_cast<std::shared_ptr<ListenerCore>*>(info))->perform(); };
    core->source = CFRunLoopSourceCreate(nullptr, 0, &context);
    if (core->source == nullptr) return kAudio_MemFullError;
    CFRunLoopAddSource(runLoop, core->source, mode);
    auto& registry = ListenerRegistry::get();
    {
        // Publishing comes last, so a delivering thread only finds cores whose callbacks and
        // source are set. The count changes under the same lock as the list.
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.listeners.push_back(core);
        gListenerCount.fetch_add(1);
    }
    *out = new AUListenerBase{core};
    return noErr;
}

OSStatus addRegistration(AUListenerBase* listener, void* object, AudioUnitEventType type,
                         const AudioUnitParameter* parameter) {
    if (listener == nullptr || parameter == nullptr) return kAudio_ParamError;
    ListenerCore& core = *listener->core;
    std::lock_guard<std::mutex> guard(core.mutex);
    // Adding the same object, type and parameter twice succeeds but keeps one entry, so a change
    // is not reported twice.
    for (const auto& r : core.registrations)
        if (r.object == object && r.type == type && sameParameter(r.parameter, *parameter)) return noErr;
    core.registrations.push_back({object, type, *parameter});
    return noErr;
}

OSStatus removeRegistration(AUListenerBase* listener, void* object, AudioUnitEventType type,
                            const AudioUnitParameter* parameter) {
    if (listener == nullptr || parameter == nullptr) return kAudio_ParamError;
    ListenerCore& core = *listener->core;
    std::lock_guard<std::mutex> guard(core.mutex);
    auto matches = [&](const Registration& r) {
        // A null object matches registrations of every object for this parameter. Finding nothing
        // to remove still counts as success.
        return r.type == type && (object == nullptr || r.object == object) && sameParameter(r.parameter, *parameter);
    };
    auto& v = core.registrations;
    v.erase(std::remove_if(v.begin(), v.end(), matches), v.end());
    // Notices of a removed registration are not delivered any more.
    auto& p = core.pending;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const Pending& n) { return matches(n.registration); }), p.end());
    return noErr;
}

}  // namespace

extern "C" {

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inRefCon, CFRunLoopRef inRunLoop,
                          CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener) {
    if (inProc == nullptr) return kAudio_ParamError;
    return createListener(inProc, nullptr, inRefCon, inRunLoop, inRunLoopMode, inNotificationInterval, 0.0f,
                          outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon, CFRunLoopRef inRunLoop,
                               CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                               Float32 inValueChangeGranularity, AUEventListenerRef* outListener) {
    if (inProc == nullptr) return kAudio_ParamError;
    return createListener(nullptr, inProc, inCallbackRefCon, inRunLoop, inRunLoopMode, inNotificationInterval,
                          inValueChangeGranularity, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
    if (inListener == nullptr) return kAudio_ParamError;
    // This local reference keeps the core and its mutex alive after the source drops its own and
    // the handle is deleted.
    std::shared_ptr<ListenerCore> core = inListener->core;
    {
        auto& registry = ListenerRegistry::get();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto& v = registry.listeners;
        const auto it = std::find(v.begin(), v.end(), core);
        // Leaves everything untouched when the core is not registered, so the count falls only
        // when an entry was really removed.
        if (it == v.end()) return kAudio_ParamError;
        v.erase(it);
        gListenerCount.fetch_sub(1);
    }
    CFRunLoopSourceRef source;
    {
        std::lock_guard<std::mutex> guard(core->mutex);
        // Flag, lists and source change in one locked step, so enqueue() and the timer blocks see
        // the listener either complete or disposed.
        core->disposed.store(true);
        core->pending.clear();
        core->registrations.clear();
        source = core->source;
        core->source = nullptr;
    }
    CFRunLoopSourceInvalidate(source);
    CFRelease(source);
    delete inListener;
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject, const AudioUnitParameter* inParameter) {
    return addRegistration(inListener, inObject, kAudioUnitEvent_ParameterValueChange, inParameter);
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter) {
    return removeRegistration(inListener, inObject, kAudioUnitEvent_ParameterValueChange, inParameter);
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr || !isListenedEvent(*inEvent)) return kAudio_ParamError;
    const AudioUnitParameter about = target(*inEvent);
    return addRegistration(inListener, inObject, inEvent->mEventType, &about);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr || !isListenedEvent(*inEvent)) return kAudio_ParamError;
    const AudioUnitParameter about = target(*inEvent);
    return removeRegistration(inListener, inObject, inEvent->mEventType, &about);
}

OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void*, const AudioUnitParameter* inParameter,
                        AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames) {
    if (inParameter == nullptr) return kAudio_ParamError;
    const OSStatus status = AudioUnitSetParameter(inParameter->mAudioUnit, inParameter->mParameterID,
                                                  inParameter->mScope, inParameter->mElement, inValue,
                                                  inBufferOffsetInFrames);
    if (status != noErr) return status;
    // Listeners get the value read back from the unit, which may differ from inValue if the unit
    // adjusted it. A failed set announces nothing.
    return AUParameterListenerNotify(inSendingListener, nullptr, inParameter);
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void*, const AudioUnitParameter* inParameter) {
    if (inParameter == nullptr) return kAudio_ParamError;
    AudioUnitParameterValue value = 0;
    const OSStatus status = AudioUnitGetParameter(inParameter->mAudioUnit, inParameter->mParameterID,
                                                  inParameter->mScope, inParameter->mElement, &value);
    if (status != noErr) return status;
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = *inParameter;
    ParameterNotices::notify(inSendingListener, event, value, mach_absolute_time());
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void*, const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr || !isListenedEvent(*inEvent)) return kAudio_ParamError;
    // Value changes take the parameter route so that the current value is read from the unit;
    // gestures and property changes carry 0.
    if (inEvent->mEventType == kAudioUnitEvent_ParameterValueChange)
        return AUParameterListenerNotify(inSendingListener, nullptr, &inEvent->mArgument.mParameter);
    ParameterNotices::notify(inSendingListener, *inEvent, 0.0f, mach_absolute_time());
    return noErr;
}

}  // extern "C"
