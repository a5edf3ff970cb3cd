// tessaro-effect-host PARENT-PID: hosts one effect instance for the program (EffectHosts.h).
// Started with its socket as descriptor 3 and the shared mapping as 4 (EffectHostWire.h). It
// makes the effect as the program made it before (the registry's units), takes requests in
// order on its main thread and renders on a thread of real-time priority, got as the program's
// data thread gets it. Before each call into the plug-in's code it writes which call it is in.
// It ends with the program (a parent-death signal, and at start the parent it is given), and
// ends whatever its plug-in started (a child subreaper).
// Exit codes: 2 called wrongly, 3 the program is gone.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectHostWire.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "core-foundation/CoreFoundation.h"

#include <pipewire/pipewire.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace AudioToolboxInternal;
using namespace AudioToolboxInternal::EffectHostWire;

namespace {

constexpr const char* kStateKey = "jucePluginState";

Shared* gShared = nullptr;
AudioUnit gUnit = nullptr;
AudioUnitBase* gBase = nullptr;
AudioComponentDescription gDescription{};
std::atomic<bool> gConfigured{false};
uint32_t gParameterCount = 0;
std::vector<AudioUnitParameterID> gParameterIds;

// The call this thread is inside, for the fatal-signal handler: the main thread's request and the
// render thread's cycle may both be inside the plug-in when one of them faults.
thread_local Call tInside = Call::None;

// Around every call into the plug-in's code made from the main thread.
struct Inside {
    explicit Inside(Call call) {
        gShared->controlSince.store(monotonicNanos(), std::memory_order_relaxed);
        gShared->controlCall.store(uint32_t(call), std::memory_order_release);
        tInside = call;
    }
    ~Inside() {
        tInside = Call::None;
        gShared->controlCall.store(uint32_t(Call::None), std::memory_order_release);
    }
};

// A fatal signal names the call of the thread it came to, so that the program marks the effect
// for that call; the default action then ends the host. Runs on an alternate stack (a stack
// overflow is one of the faults), only on the two threads that call the plug-in.
void onFatalSignal(int signal) {
    if (gShared && tInside != Call::None) gShared->faultCall.store(uint32_t(tInside), std::memory_order_relaxed);
    raise(signal);  // the disposition is the default again: delivered once the handler returns
}

void useAlternateSignalStack(char* stack, size_t size) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
}

void catchFatalSignals() {
    static char mainStack[64 * 1024];
    useAlternateSignalStack(mainStack, sizeof mainStack);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) sigaction(signal, &action, nullptr);
}

void say(const std::string& message) {
    if (!sendMessage(kSocketFd, message)) _exit(3);
}

std::string utf8(CFStringRef s) {
    if (s == nullptr) return {};
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(s, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? std::string(buf.data())
                                                                                         : std::string();
}

// ---- the end -------------------------------------------------------------------------------

[[noreturn]] void leave(int code) {
    // Whatever the plug-in started goes with the host (a subreaper: every descendant, also one
    // that left the group); the plug-in's own code is not called again.
    endEveryDescendant();
    _exit(code);
}

// ---- the render thread ---------------------------------------------------------------------

OSStatus feed(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    const UInt32 channels = std::min<UInt32>(gShared->channels.load(std::memory_order_relaxed), kMaxHostChannels);
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
        if (io->mBuffers[c].mData == nullptr) return kAudio_ParamError;
        std::memcpy(io->mBuffers[c].mData, gShared->in[std::min(c, channels - 1)], frames * sizeof(float));
    }
    return noErr;
}

// Values the program changed since the last look (atomics only: any thread).
// The main thread (a request) and the render thread both apply: the serial is taken by one.
std::atomic<uint32_t> gAppliedSerial{0};
void applyParameters() {
    const uint32_t serial = gShared->parameterSerial.load(std::memory_order_acquire);
    if (gAppliedSerial.exchange(serial) == serial) return;
    for (uint32_t i = 0; i < gParameterCount; ++i) {
        const float wanted = gShared->parameters[i].load(std::memory_order_relaxed);
        AudioUnitParameterValue now = 0;
        if (AudioUnitGetParameter(gUnit, gParameterIds[i], kAudioUnitScope_Global, 0, &now) == noErr && now != wanted)
            AudioUnitSetParameter(gUnit, gParameterIds[i], kAudioUnitScope_Global, 0, wanted, 0);
    }
}

void renderLoop() {
    static char signalStack[64 * 1024];
    useAlternateSignalStack(signalStack, sizeof signalStack);
    struct ChannelList {
        UInt32 count;
        AudioBuffer buffers[kMaxHostChannels];
    } list{};
    uint32_t seen = gShared->done.load();
    while (!gShared->ending.load(std::memory_order_acquire)) {
        const uint32_t sent = gShared->sent.load(std::memory_order_acquire);
        if (sent == seen) {
            futexWait(gShared->sent, seen, 100 * 1000000LL);
            continue;
        }
        applyParameters();
        const UInt32 frames = std::min(gShared->frames.load(std::memory_order_relaxed), kMaxFrames);
        const UInt32 channels = std::min(gShared->channels.load(std::memory_order_relaxed), kMaxHostChannels);
        list.count = channels;
        for (UInt32 c = 0; c < channels; ++c)
            list.buffers[c] = {1, UInt32(frames * sizeof(float)), gShared->out[c]};
        AudioTimeStamp time{};
        time.mSampleTime = gShared->sampleTime.load(std::memory_order_relaxed);
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        gShared->renderSince.store(monotonicNanos(), std::memory_order_relaxed);
        gShared->renderCall.store(uint32_t(Call::Render), std::memory_order_release);
        tInside = Call::Render;
        // A unit being changed (a state restored, a format taken) renders nothing: the program
        // plays the input through for that cycle rather than the unit's silence.
        OSStatus status = kAudioUnitErr_Uninitialized;
        if (gConfigured.load(std::memory_order_acquire) && gBase->tryAcquireGate()) {
            status = AudioUnitRender(gUnit, &flags, &time, 0, frames, reinterpret_cast<AudioBufferList*>(&list));
            gBase->releaseGate();
        }
        tInside = Call::None;
        gShared->renderCall.store(uint32_t(Call::None), std::memory_order_release);
        gShared->renderStatus.store(uint32_t(status), std::memory_order_relaxed);
        seen = sent;
        gShared->done.store(sent, std::memory_order_release);
        futexWake(gShared->done);
    }
}

// Real-time priority as the program's data thread gets it: PipeWire's real-time module (directly
// where RLIMIT_RTPRIO allows it, else through RTKit) on the data loop of a context of our own,
// which then runs the render loop; without PipeWire a thread of our own asks for SCHED_FIFO.
pw_loop* gLoop = nullptr;
pw_context* gContext = nullptr;

void startRendering() {
    static bool started = false;
    if (started) return;
    started = true;
    pw_init(nullptr, nullptr);
    gLoop = pw_loop_new(nullptr);
    if (gLoop) gContext = pw_context_new(gLoop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_data_loop* data = gContext ? pw_context_get_data_loop(gContext) : nullptr;
    if (data != nullptr &&
        pw_loop_invoke(pw_data_loop_get_loop(data),
                       [](spa_loop*, bool, uint32_t, const void*, size_t, void*) -> int {
                           renderLoop();
                           return 0;
                       },
                       0, nullptr, 0, false, nullptr) >= 0)
        return;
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

// ---- requests ------------------------------------------------------------------------------

std::vector<uint8_t> currentState(OSStatus* status) {
    CFPropertyListRef list = nullptr;
    UInt32 size = sizeof list;
    {
        Inside inside(Call::State);
        *status = AudioUnitGetProperty(gUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, &size);
    }
    std::vector<uint8_t> bytes;
    if (*status != noErr || list == nullptr) return bytes;
    if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
        CFStringRef key = CFStringCreateWithCString(nullptr, kStateKey, kCFStringEncodingUTF8);
        CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), key);
        CFRelease(key);
        if (value && CFGetTypeID(value) == CFDataGetTypeID()) {
            auto data = static_cast<CFDataRef>(value);
            bytes.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
        } else {
            *status = kAudioUnitErr_InvalidProperty;  // no state of its own
        }
    }
    CFRelease(list);
    return bytes;
}

void publishParameterValues() {
    for (uint32_t i = 0; i < gParameterCount; ++i) {
        AudioUnitParameterValue v = 0;
        if (AudioUnitGetParameter(gUnit, gParameterIds[i], kAudioUnitScope_Global, 0, &v) == noErr)
            gShared->parameters[i].store(v, std::memory_order_relaxed);
    }
    gAppliedSerial.store(gShared->parameterSerial.load());
}

void writeParameters(Writer& w) {
    UInt32 size = 0;
    std::vector<AudioUnitParameterID> ids;
    if (AudioUnitGetPropertyInfo(gUnit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) ==
            noErr &&
        size > 0) {
        ids.resize(size / sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(gUnit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) !=
            noErr)
            ids.clear();
        ids.resize(std::min<size_t>(size / sizeof(AudioUnitParameterID), kMaxParameters));
    }
    w.u32(uint32_t(ids.size()));
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        AudioUnitGetProperty(gUnit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize);
        w.u32(id).text(std::string(info.name, strnlen(info.name, sizeof info.name)));
        w.text((info.flags & kAudioUnitParameterFlag_HasCFNameString) ? utf8(info.cfNameString) : std::string());
        w.text(info.unitName ? utf8(info.unitName) : std::string());
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0) {
            if (info.cfNameString) CFRelease(info.cfNameString);
            if (info.unitName) CFRelease(info.unitName);
        }
        w.u32(info.unit).f32(info.minValue).f32(info.maxValue).f32(info.defaultValue).u32(info.flags).u32(info.clumpID);
        std::vector<std::string> strings;
        CFArrayRef array = nullptr;
        UInt32 arraySize = sizeof array;
        if (AudioUnitGetProperty(gUnit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &array,
                                 &arraySize) == noErr &&
            array) {
            for (CFIndex i = 0; i < CFArrayGetCount(array) && i < 1024; ++i)
                strings.push_back(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
            CFRelease(array);
        }
        w.u32(uint32_t(strings.size()));
        for (const auto& s : strings) w.text(s);
    }
    gParameterIds = ids;
    gParameterCount = uint32_t(ids.size());
    gShared->parameterCount.store(gParameterCount);
}

Float64 latency() {
    Float64 seconds = 0;
    UInt32 size = sizeof seconds;
    AudioUnitGetProperty(gUnit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
    return seconds;
}

void make(Reader& r) {
    AudioComponentDescription desc{};
    desc.componentType = r.u32();
    desc.componentSubType = r.u32();
    desc.componentManufacturer = r.u32();
    const std::string name = r.text();
    const UInt32 version = r.u32();
    const char kind = char(r.u32());
    const std::string a = r.text(), b = r.text(), c = r.text(), d = r.text();
    OSStatus status = kAudioUnitErr_FailedInitialization;
    AudioUnitBase* unit = nullptr;
    if (!r.ok()) {
        status = kAudio_ParamError;
    } else if (kind == 'L' || kind == 'V') {
        // key, bundle, stamp, listing
        auto plugIn = hostedPlugInFromListing(kind, b, c, d, a, desc);
        if (plugIn) {
            auto* component = new Component();  // lives as long as the host
            component->description = desc;
            component->name = name;
            component->version = version;
            component->bundlePath = b;
            component->hosted = plugIn;
            Inside inside(Call::Make);
            unit = plugIn->instantiate(component, &status);
        }
    } else if (kind == 'B') {
        // bundle, library, factory
        Component* component = ComponentRegistry::get().bundleComponent(a, desc);
        if (component && component->libraryPath == b && component->factoryName == c) {
            Inside inside(Call::Make);
            unit = ComponentRegistry::get().instantiate(component, &status);
        }
    }
    Writer w(Message::Made);
    if (unit == nullptr) {
        w.u32(uint32_t(status == noErr ? OSStatus(kAudioUnitErr_FailedInitialization) : status));
        say(w.take());
        return;
    }
    gUnit = unit->handle();
    gBase = unit;
    gDescription = desc;
    w.u32(noErr);
    writeParameters(w);
    publishParameterValues();
    w.f64(latency());
    OSStatus stateStatus = noErr;
    const std::vector<uint8_t> state = currentState(&stateStatus);
    w.u32(stateStatus == noErr ? 1 : 0).bytes(state);
    say(w.take());
}

void configure(Reader& r) {
    const uint32_t serial = r.id;
    const Float64 rate = r.f64();
    const UInt32 channels = r.u32(), frames = r.u32();
    OSStatus status = noErr;
    if (!r.ok() || gUnit == nullptr || channels == 0 || channels > kMaxHostChannels || frames == 0 || frames > kMaxFrames ||
        !(rate > 0))
        status = kAudio_ParamError;
    if (status == noErr) {
        gConfigured.store(false, std::memory_order_release);
        Inside inside(Call::Activate);
        AudioUnitUninitialize(gUnit);
        const AudioStreamBasicDescription format = canonicalFormat(rate, channels);
        AURenderCallbackStruct callback{&feed, nullptr};
        if (status == noErr)
            status = AudioUnitSetProperty(gUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                          sizeof format);
        if (status == noErr)
            status = AudioUnitSetProperty(gUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                          sizeof format);
        if (status == noErr)
            status = AudioUnitSetProperty(gUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                          &frames, sizeof frames);
        if (status == noErr)
            status = AudioUnitSetProperty(gUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                          &callback, sizeof callback);
        if (status == noErr) status = AudioUnitInitialize(gUnit);
        if (status == noErr) gConfigured.store(true, std::memory_order_release);
    }
    if (status == noErr) startRendering();
    say(Writer(Message::Configured, serial).u32(uint32_t(status)).f64(gUnit ? latency() : 0).take());
    // A plug-in made for a format may have a state of its own only now.
    if (status == noErr) {
        OSStatus stateStatus = noErr;
        const std::vector<uint8_t> state = currentState(&stateStatus);
        if (stateStatus == noErr) say(Writer(Message::State, kStateNotice).u32(noErr).bytes(state).take());
    }
}

void restore(Reader& r) {
    const std::vector<uint8_t> bytes = r.bytes();
    if (!r.ok() || gUnit == nullptr) return;
    const AudioComponentDescription& desc = gDescription;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    auto put = [dict](const char* key, SInt64 value) {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
        CFDictionarySetValue(dict, k, n);
        CFRelease(n);
        CFRelease(k);
    };
    put("type", SInt32(desc.componentType));
    put("subtype", SInt32(desc.componentSubType));
    put("manufacturer", SInt32(desc.componentManufacturer));
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFStringRef key = CFStringCreateWithCString(nullptr, kStateKey, kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, key, data);
    CFRelease(key);
    CFRelease(data);
    CFPropertyListRef list = dict;
    OSStatus status;
    {
        Inside inside(Call::Restore);
        status = AudioUnitSetProperty(gUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list);
    }
    CFRelease(dict);
    publishParameterValues();
    OSStatus stateStatus = status;
    std::vector<uint8_t> state;
    if (status == noErr) state = currentState(&stateStatus);
    say(Writer(Message::State, 0).u32(uint32_t(stateStatus)).bytes(state).take());
}

void text(Reader& r) {
    const AudioUnitParameterID id = r.u32();
    const AudioUnitParameterValue value = r.f32();
    AudioUnitParameterStringFromValue request{id, &value, nullptr};
    UInt32 size = sizeof request;
    OSStatus status;
    {
        Inside inside(Call::Text);
        status = gUnit ? AudioUnitGetProperty(gUnit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global,
                                              0, &request, &size)
                       : OSStatus(kAudioUnitErr_Uninitialized);
    }
    std::string answer;
    if (status == noErr && request.outString) {
        answer = utf8(request.outString);
        CFRelease(request.outString);
    }
    say(Writer(Message::TextAnswer, r.id).u32(status == noErr ? 1 : 0).text(answer).take());
}

void valueForText(Reader& r) {
    const AudioUnitParameterID id = r.u32();
    const std::string text = r.text();
    CFStringRef string = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString request{id, string, 0};
    UInt32 size = sizeof request;
    OSStatus status;
    {
        Inside inside(Call::Text);
        status = gUnit && string ? AudioUnitGetProperty(gUnit, kAudioUnitProperty_ParameterValueFromString,
                                                        kAudioUnitScope_Global, 0, &request, &size)
                                 : OSStatus(kAudio_ParamError);
    }
    if (string) CFRelease(string);
    say(Writer(Message::ValueAnswer, r.id).u32(status == noErr ? 1 : 0).f32(request.outValue).take());
}

}  // namespace

// Sanitizer builds: a plug-in's crash ends the host at once, as it does without a sanitizer. The
// sanitizer's own report of the signal (the stack walked and symbolised, slow on a busy machine)
// would keep the dying host inside its call past the supervisor's limit, which then takes the
// crash for a hang. Memory errors and races are still reported.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif
#endif

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const long parent = std::strtol(argv[1], nullptr, 10);
    // Ends with the program, also when it is killed; the check covers a program gone before.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 1 || getppid() != pid_t(parent)) return 3;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);
    struct stat st{};
    if (fstat(kSharedFd, &st) != 0 || size_t(st.st_size) != sizeof(Shared)) return 2;
    void* mapped = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, kSharedFd, 0);
    if (mapped == MAP_FAILED) return 2;
    gShared = static_cast<Shared*>(mapped);
    catchFatalSignals();
    // The host lies in the program's plug-in folder (it was found and trusted there): the VST3
    // host module beside it is the one the program would load.
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string folder(exe);
        addProgramPlugInFolder(folder.substr(0, folder.rfind('/')));
    }
    Assembler assembler;
    for (std::string message; receiveMessage(kSocketFd, assembler, message);) {
        Reader r(message);
        switch (r.type) {
            case Message::Make:
                if (gUnit == nullptr) make(r);
                break;
            case Message::Configure: configure(r); break;
            case Message::Restore: restore(r); break;
            case Message::Parameters:
                if (gUnit) {
                    Inside inside(Call::Parameter);
                    applyParameters();
                }
                break;
            case Message::GetState: {
                OSStatus status = kAudioUnitErr_Uninitialized;
                std::vector<uint8_t> state;
                if (gUnit) {
                    {
                        Inside inside(Call::Parameter);
                        applyParameters();  // the values the program holds now belong to the state
                    }
                    state = currentState(&status);
                }
                say(Writer(Message::State, r.id).u32(uint32_t(status)).bytes(state).take());
                break;
            }
            case Message::Text: text(r); break;
            case Message::ValueForText: valueForText(r); break;
            case Message::Reset:
                if (gUnit) {
                    Inside inside(Call::Activate);
                    AudioUnitReset(gUnit, kAudioUnitScope_Global, 0);
                }
                break;
            case Message::End:
                gShared->ending.store(1);
                futexWake(gShared->sent);
                leave(0);
            default: break;
        }
    }
    leave(0);
}
