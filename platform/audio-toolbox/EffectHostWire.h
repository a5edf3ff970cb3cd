#pragma once
// Internal: what the program and an effect host (tessaro-effect-host, one process per run of a
// chain's effects whose code is not the program's) share.
// - A socket pair (SOCK_SEQPACKET) carries requests, answers and notices both ways: a message
//   is a type, a request id and fields (Writer/Reader), sent in packets of at most kPacketBytes
//   whose first byte says whether more of the message follows. Requests about one effect name
//   it by its member index in the host (0 .. kMaxMembers-1).
// - A shared mapping (a sealed memfd, Shared) carries the cycle: the input and output planes,
//   which members to render in series, the sequence handed over and the one done (futex words,
//   not private: two processes wait on them, each side wakes the other only when it sleeps),
//   each member's parameter values both ways with a bit a value for what changed, and what the
//   host is inside: before each call into a plug-in's code the host writes which call, which
//   member and since when (CLOCK_MONOTONIC), and clears it after. The program reads all of it
//   as untrusted input: every index and count is bounded where it is read.

#include "audio-toolbox/AudioComponent.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AudioToolboxInternal::EffectHostWire {

constexpr uint32_t kMaxHostChannels = 16;
constexpr uint32_t kMaxFrames = 8192;  // one hand-off; longer slices are handed over in parts
constexpr uint32_t kMaxMembers = 16;   // effects one host renders
constexpr uint32_t kMaxParameters = 4096;  // a member's
constexpr uint32_t kParameterWords = kMaxParameters / 64;
constexpr size_t kPacketBytes = 32768;
constexpr size_t kMaxMessageBytes = size_t(64) << 20;
// The descriptors the host is started with.
constexpr int kSocketFd = 3, kSharedFd = 4;
// The process the program starts is the host's warden (runWarded): this signal, also its
// parent-death signal, tells it to end the host and every process below it.
constexpr int kEndHostSignal = SIGUSR1;
// Output a host may hand back: finite and within +40 dBFS.
constexpr float kLargestOutput = 100.0f;

// Editor: the plug-in's own editor (EffectEditorWire.h), its opening, idle calls and closing.
enum class Call : uint32_t { None = 0, Make, Activate, Restore, State, Parameter, Text, Render, Editor };
const char* callName(Call call);

// One member's values both ways. The program writes toHost and sets the value's bit in
// toHostDirty; the host takes each bit once and sets the plug-in's value. What the plug-in
// changes itself (an output, a meter, its own announcement) the host writes into fromHost with
// its bit in fromHostChanged.
struct MemberShared {
    // The program's.
    alignas(64) std::atomic<uint32_t> bypass;  // the host renders it as its input
    std::atomic<uint64_t> toHostDirty[kParameterWords];
    // The host's.
    alignas(64) std::atomic<uint32_t> badRun;  // cycles in a row its output was not playable
    std::atomic<uint64_t> badCycles;           // cycles its output was not playable, in all
    std::atomic<uint64_t> renderNanos;         // time spent in its renders, in all
    std::atomic<uint64_t> fromHostChanged[kParameterWords];
    alignas(64) std::atomic<float> toHost[kMaxParameters];
    alignas(64) std::atomic<float> fromHost[kMaxParameters];
};

// Grouped by the thread that writes them, a cache line each, so that a word one side writes
// every cycle never takes the other side's line away.
struct Shared {
    // The program's data thread: the cycle handed over.
    alignas(64) std::atomic<uint32_t> sent;  // cycles handed over: the host waits on it
    std::atomic<uint32_t> programWaiting;    // the program waits on done: the host wakes it
    std::atomic<uint32_t> frames;
    std::atomic<uint32_t> channels;
    std::atomic<uint32_t> first;  // the members of this hand-off, rendered in series
    std::atomic<uint32_t> count;
    std::atomic<double> sampleTime;
    std::atomic<uint32_t> toHostSerial;  // bumped after the program changed values
    // The host's render thread: the cycle done and what it is inside.
    alignas(64) std::atomic<uint32_t> done;  // cycles done: the program's data thread waits on it
    std::atomic<uint32_t> hostSleeping;      // the host waits on sent: a hand-off wakes it
    std::atomic<uint32_t> renderStatus;      // the host's answer to the last cycle
    std::atomic<uint32_t> renderCall;
    std::atomic<uint32_t> renderMember;
    std::atomic<int64_t> renderSince;        // nanoseconds, CLOCK_MONOTONIC
    std::atomic<uint32_t> fromHostSerial;    // bumped after the host published values
    // The host's other threads.
    alignas(64) std::atomic<uint32_t> ending;  // the host's render loop leaves
    std::atomic<uint32_t> controlCall;
    std::atomic<uint32_t> controlMember;
    std::atomic<int64_t> controlSince;
    std::atomic<uint32_t> faultCall;  // the call of the thread a fatal signal came to (the host's handler)
    std::atomic<uint32_t> faultMember;
    alignas(64) MemberShared members[kMaxMembers];
    alignas(64) float in[kMaxHostChannels][kMaxFrames];
    alignas(64) float out[kMaxHostChannels][kMaxFrames];
};
static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
              std::atomic<uint64_t>::is_always_lock_free);

// True when every sample of the planes is finite and within kLargestOutput.
bool playable(const float* const* planes, uint32_t channels, uint32_t frames) noexcept;

int64_t monotonicNanos() noexcept;
// Futex on a word in a shared mapping: wait while it holds expected (at most timeoutNanos, < 0
// for no limit); wake every waiter.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanos) noexcept;
void futexWake(std::atomic<uint32_t>& word) noexcept;

enum class Message : uint32_t {
    // program to host
    Make = 1,   // member; kind ('L', 'V' a listed plug-in; 'B' a bundle of the registry's), codes, name...
    Configure,  // rate, channels, max frames: every member's formats set, initialised
    Restore,    // member, state bytes
    Parameters, // values changed in the shared mapping while nothing renders
    GetState,   // id, member
    Text,       // id, member, parameter, value
    ValueForText,  // id, member, parameter, text
    Reset,      // member
    End,
    // host to program
    Made = 100,  // member, status, then the parameters, latency, has state, the state
    Configured,  // status; then for each member: status, latency, the parameters (again: at this rate)
    State,       // id (0 after a restore, kStateNotice unasked), member, status, bytes
    TextAnswer,  // id, found, text
    ValueAnswer, // id, found, value
};

constexpr uint32_t kStateNotice = 0xffffffffu;

class Writer {
public:
    explicit Writer(Message type, uint32_t id = 0) {
        u32(uint32_t(type));
        u32(id);
    }
    Writer& u32(uint32_t v) { return raw(&v, 4); }
    Writer& f32(float v) { return raw(&v, 4); }
    Writer& f64(double v) { return raw(&v, 8); }
    Writer& text(const std::string& s) {
        u32(uint32_t(s.size()));
        mBytes.append(s);
        return *this;
    }
    Writer& bytes(const std::vector<uint8_t>& b) {
        u32(uint32_t(b.size()));
        mBytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        return *this;
    }
    // Fields written before, by another Writer (its data() without the type and id).
    Writer& append(const std::string& fields) {
        mBytes.append(fields);
        return *this;
    }
    const std::string& data() const { return mBytes; }
    std::string take() { return std::move(mBytes); }

private:
    Writer& raw(const void* p, size_t n) {
        mBytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string mBytes;
};

// Reads what a peer sent: every read is checked against what is left; a short message reads
// as zeros and leaves ok() false.
class Reader {
public:
    explicit Reader(const std::string& message) : mData(message) {
        type = Message(u32());
        id = u32();
    }
    uint32_t u32() {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }
    float f32() {
        float v = 0;
        raw(&v, 4);
        return v;
    }
    double f64() {
        double v = 0;
        raw(&v, 8);
        return v;
    }
    std::string text() {
        const uint32_t n = u32();
        if (n > mData.size() - mAt) {
            mOk = false;
            return {};
        }
        std::string s = mData.substr(mAt, n);
        mAt += n;
        return s;
    }
    std::vector<uint8_t> bytes() {
        const std::string s = text();
        return {s.begin(), s.end()};
    }
    bool ok() const { return mOk; }
    void fail() { mOk = false; }
    Message type{};
    uint32_t id = 0;

private:
    void raw(void* p, size_t n) {
        if (n > mData.size() - mAt) {
            mOk = false;
            mAt = mData.size();
            return;
        }
        std::memcpy(p, mData.data() + mAt, n);
        mAt += n;
    }
    const std::string& mData;
    size_t mAt = 0;
    bool mOk = true;
};

// The packets of one message.
std::vector<std::string> packets(const std::string& message);
// Takes packets as they come; true with a whole message in message. A message longer than
// kMaxMessageBytes is a broken peer: broken() turns true.
class Assembler {
public:
    bool take(const char* packet, size_t size, std::string& message);
    bool broken() const { return mBroken; }

private:
    std::string mPartial;
    bool mBroken = false;
};

// Blocking send and receive of whole messages (the host's side). False when the peer is gone.
bool sendMessage(int fd, const std::string& message);
bool receiveMessage(int fd, Assembler& assembler, std::string& message);

}  // namespace AudioToolboxInternal::EffectHostWire
