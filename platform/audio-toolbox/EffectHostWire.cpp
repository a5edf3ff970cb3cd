/*
 * Moves messages and wake-ups between the program and an effect host. sendMessage cuts a message
 * into packets, and receiveMessage feeds incoming ones to an Assembler until a message is whole,
 * so an Assembler belongs to one socket. The futex calls let either process sleep on a word of the
 * shared mapping, and playable judges samples.
 */
#include "audio-toolbox/EffectHostWire.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace AudioToolboxInternal::EffectHostWire {

const char* callName(Call call) {
    switch (call) {
        case Call::None: return "nothing";
        case Call::Make: return "make";
        case Call::Activate: return "activate";
        case Call::Restore: return "restore";
        case Call::State: return "state";
        case Call::Parameter: return "parameter";
        case Call::Text: return "text";
        case Call::Render: return "render";
        case Call::Editor: return "editor";
    }
    return "nothing";
}

int64_t monotonicNanos() noexcept {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The kernel sleeps only if the word still holds expected, so a change made just before the call
// is not missed. A timeout, a signal and a wake all return alike: callers must read the word
// again. 1500000000 ns becomes 1 s and 500000000 ns.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanos) noexcept {
    timespec timeout{};
    if (timeoutNanos >= 0) {
        timeout.tv_sec = time_t(timeoutNanos / 1000000000);
        timeout.tv_nsec = long(timeoutNanos % 1000000000);
    }
    // Shared between processes: FUTEX_WAIT without FUTEX_PRIVATE_FLAG.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected,
            timeoutNanos >= 0 ? &timeout : nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word) noexcept {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// With 32768-byte packets, a 70000-byte message becomes payloads of 32767, 32767 and 4466 bytes,
// led by 1, 1 and 0. The body runs before the test, so an empty message still gives one packet, a
// lone 0.
std::vector<std::string> packets(const std::string& message) {
    std::vector<std::string> out;
    const size_t chunk = kPacketBytes - 1;
    size_t at = 0;
    do {
        const size_t n = std::min(chunk, message.size() - at);
        std::string p;
        p.reserve(n + 1);
        p.push_back(at + n < message.size() ? 1 : 0);
        p.append(message, at, n);
        out.push_back(std::move(p));
        at += n;
    } while (at < message.size());
    return out;
}

// Once broken, it refuses every later packet. An empty packet is turned away first because size -
// 1 would wrap.
bool Assembler::take(const char* packet, size_t size, std::string& message) {
    if (mBroken || size == 0) {
        mBroken = true;
        return false;
    }
    if (mPartial.size() + size - 1 > kMaxMessageBytes) {
        mBroken = true;
        std::string().swap(mPartial);  // nothing more is read from a broken peer: its part goes now
        return false;
    }
    mPartial.append(packet + 1, size - 1);
    if (packet[0] != 0) return false;
    message = std::move(mPartial);
    // A moved-from string has no promised content, so it is emptied before the next message.
    mPartial.clear();
    return true;
}

bool sendMessage(int fd, const std::string& message) {
    for (const auto& p : packets(message)) {
        ssize_t n;
        // A lost peer shows as an error here, not as a SIGPIPE that would end the process.
        do n = send(fd, p.data(), p.size(), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(p.size())) return false;
    }
    return true;
}

bool receiveMessage(int fd, Assembler& assembler, std::string& message) {
    static thread_local std::vector<char> buffer(kPacketBytes);
    for (;;) {
        ssize_t n;
        do n = recv(fd, buffer.data(), buffer.size(), 0);
        while (n < 0 && errno == EINTR);
        // Zero means that the peer closed its end.
        if (n <= 0) return false;
        if (assembler.take(buffer.data(), size_t(n), message)) return true;
        if (assembler.broken()) return false;
    }
}

}  // namespace AudioToolboxInternal::EffectHostWire

namespace AudioToolboxInternal::EffectHostWire {

bool playable(const float* const* planes, uint32_t channels, uint32_t frames) noexcept {
    // One compare a sample each side of the range, four samples at once: NaN fails both, so it is
    // caught with the too large.
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    const Floats most = {kLargestOutput, kLargestOutput, kLargestOutput, kLargestOutput};
    for (uint32_t c = 0; c < channels; ++c) {
        const float* x = planes[c];
        Ints ok = {-1, -1, -1, -1};
        uint32_t i = 0;
        // Of 10 frames, 0 to 7 go in two vector steps and 8 and 9 in the scalar loop. ok gathers
        // the lanes, so the plane's vector part is tested once, after its last step.
        for (; i + 4 <= frames; i += 4) {
            Floats v;
            std::memcpy(&v, x + i, sizeof v);
            ok &= (v >= -most) & (v <= most);
        }
        if ((ok[0] & ok[1] & ok[2] & ok[3]) != -1) return false;
        for (; i < frames; ++i)
            if (!(x[i] >= -kLargestOutput && x[i] <= kLargestOutput)) return false;
    }
    return true;
}

}  // namespace AudioToolboxInternal::EffectHostWire
