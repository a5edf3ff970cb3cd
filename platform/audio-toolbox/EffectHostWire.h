#pragma once
// Internal: what the program and an effect host (tessaro-effect-host, one process per effect
// instance whose code is not the program's) share.
// - A socket pair (SOCK_SEQPACKET) carries requests, answers and notices both ways: a message
//   is a type, a request id and fields (Writer/Reader), sent in packets of at most kPacketBytes
//   whose first byte says whether more of the message follows.
// - A shared mapping (a memfd, Shared) carries the cycle: the input and output planes, the
//   sequence handed over and the one done (futex words, not private: two processes wait on
//   them), the parameter values the program keeps, and what the host is inside: before each
//   call into the plug-in's code the host writes which call and since when (CLOCK_MONOTONIC),
//   and clears it after. When the host dies or stays inside too long, the program reads it to
//   say what the effect did.

#include "audio-toolbox/AudioComponent.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AudioToolboxInternal::EffectHostWire {

constexpr uint32_t kMaxHostChannels = 16;
constexpr uint32_t kMaxFrames = 8192;  // one hand-off; longer slices are handed over in parts
constexpr uint32_t kMaxParameters = 4096;
constexpr size_t kPacketBytes = 32768;
constexpr size_t kMaxMessageBytes = size_t(64) << 20;
// The descriptors the host is started with.
constexpr int kSocketFd = 3, kSharedFd = 4;

enum class Call : uint32_t { None = 0, Make, Activate, Restore, State, Parameter, Text, Render };
const char* callName(Call call);

struct Shared {
    std::atomic<uint32_t> sent;  // cycles handed over: the host waits on it
    std::atomic<uint32_t> done;  // cycles done: the program's data thread waits on it
    std::atomic<uint32_t> frames;
    std::atomic<uint32_t> channels;
    std::atomic<uint32_t> ending;  // the host's render loop leaves
    std::atomic<uint32_t> renderCall;
    std::atomic<int64_t> renderSince;  // nanoseconds, CLOCK_MONOTONIC
    std::atomic<uint32_t> controlCall;
    std::atomic<int64_t> controlSince;
    std::atomic<uint32_t> faultCall;  // the call of the thread a fatal signal came to (the host's handler)
    std::atomic<uint32_t> renderStatus;   // the unit's answer to the last cycle
    std::atomic<double> sampleTime;
    std::atomic<uint32_t> parameterSerial;  // bumped after the program changed values
    std::atomic<uint32_t> parameterCount;   // slots in use, as the host reported them
    std::atomic<float> parameters[kMaxParameters];
    alignas(64) float in[kMaxHostChannels][kMaxFrames];
    alignas(64) float out[kMaxHostChannels][kMaxFrames];
};
static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

int64_t monotonicNanos() noexcept;
// Futex on a word in a shared mapping: wait while it holds expected (at most timeoutNanos, < 0
// for no limit); wake every waiter.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanos) noexcept;
void futexWake(std::atomic<uint32_t>& word) noexcept;

enum class Message : uint32_t {
    // program to host
    Make = 1,   // kind ('L', 'V' a listed plug-in; 'B' a bundle of the registry's), codes, name...
    Configure,  // rate, channels, max frames: formats set, initialised
    Restore,    // state bytes
    Parameters, // values changed in the shared mapping
    GetState,   // id
    Text,       // id, parameter, value
    ValueForText,  // id, parameter, text
    Reset,
    End,
    // host to program
    Made = 100,  // status, then the parameters, latency, has state, the state
    Configured,  // status, latency, the parameters' values
    State,       // id (0 after a restore, kStateNotice unasked), status, bytes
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
