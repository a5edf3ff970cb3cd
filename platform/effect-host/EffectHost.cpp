// tessaro-effect-host PARENT-PID: hosts a run of a chain's effects for the program (EffectHosts.h).
// Started with its socket as descriptor 3 and the shared mapping as 4 (EffectHostWire.h). It
// makes each effect (a member) as the program made it before (the registry's units), takes
// requests in order on its main thread and renders the members of each hand-off in series on a
// thread of real-time priority, got as the program's data thread gets it (EffectHostRender.cpp).
// Before each call into a plug-in's code it writes which call and which member it is in.
// The process started is the host's warden (runWarded): the host runs in its child, and every
// descendant (also one that left the group or the session) ends with the host, whatever ends it.
// The warden ends it all with the program (a parent-death signal, and at start the parent it is
// given) or when the program sends kEndHostSignal, and leaves as the host ended (its exit code,
// or the signal that killed it). The host ends what its plug-ins started when it leaves itself
// (a child subreaper too). The session's terminating signals (a logout sends them to every
// process at once) are not theirs to take: the program ends them.
// Exit codes: 2 called wrongly, 3 the program is gone or the warden was told to end the host.

#include "effect-host/EditorHost.h"
#include "effect-host/EffectHostMembers.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectEditorWire.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "core-foundation/CoreFoundation.h"

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace AudioToolboxInternal;
using namespace AudioToolboxInternal::EffectHostWire;
using namespace EffectHostProcess;

namespace {

constexpr const char* kStateKey = "jucePluginState";

// A fatal signal names the call of the thread it came to, so that the program marks the effect
// for that call; the default action then ends the host. Runs on an alternate stack (a stack
// overflow is one of the faults), only on the two threads that call the plug-ins.
void onFatalSignal(int signal) {
    if (gShared && tInside != Call::None) {
        gShared->faultMember.store(tInsideMember, std::memory_order_relaxed);
        gShared->faultCall.store(uint32_t(tInside), std::memory_order_relaxed);
    }
    raise(signal);  // the disposition is the default again: delivered once the handler returns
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
    if (!sendMessage(kSocketFd, message)) leave(3);
}

std::string utf8(CFStringRef s) {
    if (s == nullptr) return {};
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(s, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? std::string(buf.data())
                                                                                         : std::string();
}

Member* memberOf(uint32_t index) {
    return index < kMaxMembers && gMembers[index].unit ? &gMembers[index] : nullptr;
}

EffectHostEditors::EditorHost& editors();

// ---- requests ------------------------------------------------------------------------------

std::vector<uint8_t> currentState(Member& m, uint32_t index, OSStatus* status) {
    CFPropertyListRef list = nullptr;
    UInt32 size = sizeof list;
    {
        Inside inside(Call::State, index);
        *status = AudioUnitGetProperty(m.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, &size);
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

// The member's parameters as the plug-in describes them now (at its running rate), with the
// text of each one's value, so that an editor needs no request to show them.
void writeParameters(Member& m, uint32_t index, Writer& w) {
    UInt32 size = 0;
    std::vector<AudioUnitParameterID> ids;
    Inside inside(Call::Parameter, index);
    if (AudioUnitGetPropertyInfo(m.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) ==
            noErr &&
        size > 0) {
        ids.resize(size / sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(m.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                 &size) != noErr)
            ids.clear();
        ids.resize(std::min<size_t>(size / sizeof(AudioUnitParameterID), kMaxParameters));
    }
    w.u32(uint32_t(ids.size()));
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        AudioUnitGetProperty(m.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize);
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
        if (AudioUnitGetProperty(m.unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &array,
                                 &arraySize) == noErr &&
            array) {
            for (CFIndex i = 0; i < CFArrayGetCount(array) && i < 1024; ++i)
                strings.push_back(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
            CFRelease(array);
        }
        w.u32(uint32_t(strings.size()));
        for (const auto& s : strings) w.text(s);
        // The value's text as the plug-in writes it, where it has one of its own.
        AudioUnitParameterValue value = 0;
        AudioUnitGetParameter(m.unit, id, kAudioUnitScope_Global, 0, &value);
        AudioUnitParameterStringFromValue request{id, &value, nullptr};
        UInt32 requestSize = sizeof request;
        std::string text;
        const bool found = AudioUnitGetProperty(m.unit, kAudioUnitProperty_ParameterStringFromValue,
                                                kAudioUnitScope_Global, 0, &request, &requestSize) == noErr &&
                           request.outString;
        if (found) {
            text = utf8(request.outString);
            CFRelease(request.outString);
        }
        w.f32(value).u32(found ? 1 : 0).text(text);
    }
    setParameterIds(m, ids);
}

Float64 latency(Member& m) {
    Float64 seconds = 0;
    UInt32 size = sizeof seconds;
    AudioUnitGetProperty(m.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
    return seconds;
}

void make(Reader& r) {
    const uint32_t index = r.u32();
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
    if (!r.ok() || index >= kMaxMembers || gMembers[index].unit) {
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
            Inside inside(Call::Make, index);
            unit = plugIn->instantiate(component, &status);
        }
    } else if (kind == 'B') {
        // bundle, library, factory
        Component* component = ComponentRegistry::get().bundleComponent(a, desc);
        if (component && component->libraryPath == b && component->factoryName == c) {
            Inside inside(Call::Make, index);
            unit = ComponentRegistry::get().instantiate(component, &status);
        }
    }
    Writer w(Message::Made);
    w.u32(index);
    if (unit == nullptr) {
        w.u32(uint32_t(status == noErr ? OSStatus(kAudioUnitErr_FailedInitialization) : status));
        say(w.take());
        return;
    }
    Member& m = gMembers[index];
    m.base = unit;
    m.description = desc;
    m.unit = unit->handle();
    w.u32(noErr);
    writeParameters(m, index, w);
    publishAll(m, index);
    w.f64(latency(m));
    OSStatus stateStatus = noErr;
    const std::vector<uint8_t> state = currentState(m, index, &stateStatus);
    w.u32(stateStatus == noErr ? 1 : 0).bytes(state);
    gMemberCount.store(std::max(gMemberCount.load(), index + 1), std::memory_order_release);
    say(w.take());
    editors().announce(index);
}

OSStatus configureMember(Member& m, uint32_t index, Float64 rate, UInt32 channels, UInt32 frames) {
    m.configured.store(false, std::memory_order_release);
    Inside inside(Call::Activate, index);
    m.base->acquireGate();
    m.base->releaseGate();
    AudioUnitUninitialize(m.unit);
    const AudioStreamBasicDescription format = canonicalFormat(rate, channels);
    AURenderCallbackStruct callback{&feedMember, &m};
    OSStatus status =
        AudioUnitSetProperty(m.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format);
    if (status == noErr)
        status = AudioUnitSetProperty(m.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                      sizeof format);
    if (status == noErr)
        status = AudioUnitSetProperty(m.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                      &frames, sizeof frames);
    if (status == noErr)
        status = AudioUnitSetProperty(m.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                      sizeof callback);
    if (status == noErr) status = AudioUnitInitialize(m.unit);
    if (status == noErr) m.configured.store(true, std::memory_order_release);
    return status;
}

void configure(Reader& r) {
    const uint32_t serial = r.id;
    const Float64 rate = r.f64();
    const UInt32 channels = r.u32(), frames = r.u32();
    OSStatus status = noErr;
    if (!r.ok() || channels == 0 || channels > kMaxHostChannels || frames == 0 || frames > kMaxFrames || !(rate > 0))
        status = kAudio_ParamError;
    Writer w(Message::Configured, serial);
    w.u32(uint32_t(status));
    const uint32_t count = gMemberCount.load();
    w.u32(status == noErr ? count : 0);
    std::vector<uint32_t> fresh;
    if (status == noErr) {
        for (uint32_t i = 0; i < count; ++i) {
            Member& m = gMembers[i];
            w.u32(i);
            if (!m.unit) {
                w.u32(uint32_t(OSStatus(kAudioUnitErr_Uninitialized))).f64(0).u32(0);
                continue;
            }
            const OSStatus s = configureMember(m, i, rate, channels, frames);
            w.u32(uint32_t(s)).f64(latency(m));
            // Rate-dependent ranges and defaults are the running rate's only now.
            writeParameters(m, i, w);
            publishAll(m, i);
            if (s == noErr) fresh.push_back(i);
        }
        startRendering();
    }
    say(w.take());
    // A plug-in made for a format may have a state of its own only now.
    for (uint32_t i : fresh) {
        OSStatus stateStatus = noErr;
        const std::vector<uint8_t> state = currentState(gMembers[i], i, &stateStatus);
        if (stateStatus == noErr) say(Writer(Message::State, kStateNotice).u32(i).u32(noErr).bytes(state).take());
    }
}

void restore(Reader& r) {
    const uint32_t index = r.u32();
    const std::vector<uint8_t> bytes = r.bytes();
    Member* m = memberOf(index);
    if (!r.ok() || m == nullptr) return;
    const AudioComponentDescription& desc = m->description;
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
        Inside inside(Call::Restore, index);
        status = AudioUnitSetProperty(m->unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list);
    }
    CFRelease(dict);
    // What the state set is the program's to take: every value published.
    publishAll(*m, index);
    OSStatus stateStatus = status;
    std::vector<uint8_t> state;
    if (status == noErr) state = currentState(*m, index, &stateStatus);
    say(Writer(Message::State, 0).u32(index).u32(uint32_t(stateStatus)).bytes(state).take());
}

void text(Reader& r) {
    const uint32_t index = r.u32();
    const AudioUnitParameterID id = r.u32();
    AudioUnitParameterValue value = r.f32();
    Member* m = memberOf(index);
    AudioUnitParameterStringFromValue request{id, &value, nullptr};
    UInt32 size = sizeof request;
    OSStatus status = kAudioUnitErr_Uninitialized;
    if (m && r.ok()) {
        Inside inside(Call::Text, index);
        status = AudioUnitGetProperty(m->unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                      &request, &size);
    }
    std::string answer;
    if (status == noErr && request.outString) {
        answer = utf8(request.outString);
        CFRelease(request.outString);
    }
    say(Writer(Message::TextAnswer, r.id).u32(status == noErr ? 1 : 0).text(answer).take());
}

void valueForText(Reader& r) {
    const uint32_t index = r.u32();
    const AudioUnitParameterID id = r.u32();
    const std::string text = r.text();
    Member* m = memberOf(index);
    CFStringRef string = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString request{id, string, 0};
    UInt32 size = sizeof request;
    OSStatus status = kAudio_ParamError;
    if (m && string && r.ok()) {
        Inside inside(Call::Text, index);
        status = AudioUnitGetProperty(m->unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0,
                                      &request, &size);
    }
    if (string) CFRelease(string);
    say(Writer(Message::ValueAnswer, r.id).u32(status == noErr ? 1 : 0).f32(request.outValue).take());
}

// ---- the plug-ins' own editors -------------------------------------------------------------

// Served on the main thread between requests (EditorHost.h); every call into a UI's code is
// recorded as the member's editor call.
EffectHostEditors::EditorHost& editors() {
    static std::optional<Inside> inside;
    static EffectHostEditors::EditorHost host(
        [](const std::string& message) { say(message); },
        [](uint32_t index) -> AudioUnit {
            Member* m = memberOf(index);
            return m ? m->unit : nullptr;
        },
        [](uint32_t index, bool entering) {
            if (entering)
                inside.emplace(Call::Editor, index);
            else
                inside.reset();
        });
    return host;
}

// The next request, the open editors served while none comes (at the display's pace).
bool nextMessage(Assembler& assembler, std::string& message) {
    for (;;) {
        const int timeout = editors().timeoutMs();
        if (timeout < 0) return receiveMessage(kSocketFd, assembler, message);
        pollfd socket{kSocketFd, POLLIN, 0};
        const int ready = poll(&socket, 1, timeout);
        if (ready > 0) return receiveMessage(kSocketFd, assembler, message);
        if (ready < 0 && errno != EINTR) return false;
        editors().idle();
    }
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

// Started with capabilities (the program run by root), a host would still reach past the closed
// /proc files of the others (their mappings, their memory): the one that does, CAP_SYS_PTRACE,
// goes from every set, and from the bounding set where the host may drop it, so that nothing it
// runs gets it back. The host and all below it inherit that.
static void dropTracing() {
    prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);  // fails harmlessly without CAP_SETPCAP
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t bit = 1u << (CAP_SYS_PTRACE % 32);
    auto& word = data[CAP_SYS_PTRACE / 32];
    if (((word.effective | word.permitted | word.inheritable) & bit) == 0) return;
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    syscall(SYS_capset, &header, data);
}

// The host itself, in the warden's child (main).
static int runHost(void*) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_IGN);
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
    for (std::string message; nextMessage(assembler, message);) {
        Reader r(message);
        switch (r.type) {
            case Message::Make: make(r); break;
            case Message::Configure: configure(r); break;
            case Message::Restore: restore(r); break;
            case Message::Parameters: applyFromMainThread(); break;
            case Message::GetState: {
                const uint32_t index = r.u32();
                OSStatus status = kAudioUnitErr_Uninitialized;
                std::vector<uint8_t> state;
                if (Member* m = memberOf(index)) {
                    applyFromMainThread();  // the values the program holds now belong to the state
                    state = currentState(*m, index, &status);
                }
                say(Writer(Message::State, r.id).u32(index).u32(uint32_t(status)).bytes(state).take());
                break;
            }
            case Message::Text: text(r); break;
            case Message::ValueForText: valueForText(r); break;
            case Message::Reset:
                if (Member* m = memberOf(r.u32())) {
                    Inside inside(Call::Activate, uint32_t(m - gMembers));
                    AudioUnitReset(m->unit, kAudioUnitScope_Global, 0);
                }
                break;
            case Message::End:
                stopRendering();
                leave(0);
            default:
                if (EffectEditorWire::isEditorMessage(uint32_t(r.type))) editors().handle(message);
                break;
        }
    }
    leave(0);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const long parent = std::strtol(argv[1], nullptr, 10);
    // This process is the host's warden: it ends with the program, also when the program is
    // killed (the parent-death signal, handled by ending the host and all below it), and the
    // check covers a program gone before.
    prctl(PR_SET_PDEATHSIG, kEndHostSignal);
    if (parent <= 1 || getppid() != pid_t(parent)) return 3;
    // Its memory and /proc files closed to the user's other processes (another host's plug-in);
    // the host's process keeps it.
    prctl(PR_SET_DUMPABLE, 0);
    dropTracing();
    return runWarded(runHost, nullptr, Warding{false, kEndHostSignal});
}
