/*
 * Runs command-line audio tools as child processes and turns what they print or record into
 * numbers a test can compare. Short commands go through run, which collects their output under a
 * deadline, while players and recorders live in a Child that the caller holds for as long as sound
 * should flow. playInto and recordFrom start such a Child and then link its ports through
 * linkPorts, which polls until the ports are listed. A finished recording is read back through sox
 * or straight from its WAV bytes, and the steady functions cut the samples into blocks and take
 * the median.
 */
#include "PipeWireTestTools.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Both spawns pass this on, so the tools see the same PIPEWIRE_RUNTIME_DIR that inPrivateSession
// checks.
extern char** environ;

namespace PipeWireTestTools {
namespace {

// The pointers refer into the strings of args, which must outlive the result and stay unchanged
// until the spawn has returned. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> out;
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Streams print six significant digits by default: 0.25 becomes "0.25" and 48000 stays "48000".
std::string number(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// The value after "label:" in sox's stat output.
std::optional<double> statValue(const std::string& text, const std::string& label) {
    // The label must match sox's inner spacing exactly. The search for the colon starts at the
    // label, and strtod skips the padding after it: "RMS     amplitude:     0.353553" gives
    // 0.353553.
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    const auto colon = text.find(':', at);
    if (colon == std::string::npos) return std::nullopt;
    return std::strtod(text.c_str() + colon + 1, nullptr);
}

constexpr double kRecordingRate = 48000;
constexpr double kBlockSeconds = 0.1;

// The floor of -200 stands in for the minus infinity that log10 would give for digital silence. An
// RMS of 0.5 gives about -6.02.
double toDb(double rms) { return rms > 0 ? 20 * std::log10(rms) : -200; }

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 10 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median of one value per whole 100 ms block; a partial last block is left out.
template <typename PerBlock>
double medianOfBlocks(const std::vector<float>& samples, double rate, size_t stride, double silence, PerBlock perBlock) {
    // A frame is one sample of each interleaved channel: 96000 samples at stride 2 are 48000
    // frames, which at 48 kHz make ten blocks of 4800. A stride of 0 counts as no frames and so
    // returns the silence value instead of dividing by zero.
    const size_t frames = stride ? samples.size() / stride : 0;
    const size_t block = size_t(rate * kBlockSeconds);
    if (block == 0 || frames < block) return silence;
    std::vector<double> values;
    std::vector<double> x(block);
    for (size_t at = 0; at + block <= frames; at += block) {
        for (size_t i = 0; i < block; ++i) x[i] = samples[(at + i) * stride];
        values.push_back(perBlock(x));
    }
    return median(std::move(values));
}

}  // namespace

bool inPrivateSession() {
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    // rfind with position 0 can match only at the start, so this asks whether the runtime
    // directory begins with the session path.
    return runtime && session && std::string(runtime).rfind(session, 0) == 0;
}

std::optional<std::string> run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Standard error is dropped here, so a caller that needs it must join it to standard output
    // itself, as measure does through sh.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = argvOf(argv);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end before reading: while it stays open, read never
    // reports the end of the output and the loop would run until the deadline.
    close(pipeFds[1]);
    std::string out;
    bool answered = true;
    if (spawned == 0) {
        // A tool that connected while the daemon went or came may never answer nor end (pw-cli
        // then waits for ever): it fails after a while, so that a caller's retry asks again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char buffer[4096];
        for (;;) {
            // The time left is worked out anew on each pass, so the 20 s bound the whole run and
            // not each wait; a tool that keeps printing is ended too.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{pipeFds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, int(left.count())) == 0) {
                answered = false;
                kill(pid, SIGKILL);
                break;
            }
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buffer, size_t(n));
        }
    }
    // Closed before waitpid, so a child that still writes after a read error gets a broken pipe
    // instead of blocking on a full one.
    close(pipeFds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // Output counts only with exit code 0; text printed before a failure or a signal is discarded.
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

Child::Child(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = argvOf(argv);
    // posix_spawnp leaves the pid unspecified on failure, so it is reset to the value that
    // running, stop and wait take as "no process".
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (pid_ > 0) stop();
}

// Asks with SIGINT, polls 50 times at 100 ms, about 5 s, and then kills. The result is the raw
// status from waitpid, to be read with WIFEXITED and WEXITSTATUS, or -1 when there is no process
// left to stop.
int Child::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGINT);
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the pid may be given to another process; clearing it keeps a later stop
            // or the destructor from signalling that one.
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// Has no time limit, so it suits programs that end on their own. It clears the pid as stop does,
// and the destructor then has nothing to do.
int Child::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// The limit is checked only between runs: a run begun at 9.9 s of a 10 s limit may still take its
// own 20 s. A failed run counts as "not yet" and is retried.
bool waitForOutput(const std::vector<std::string>& argv, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const auto out = run(argv);
        if (out && out->find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Left is linked before right, and a failure on the right leaves the left link in place. playInto
// and recordFrom then return null, and destroying their Child stops the program.
bool linkPorts(const std::string& fromNode, const std::string& fromPrefix, const std::string& toNode,
               const std::string& toPrefix) {
    for (const char* channel : {"FL", "FR"}) {
        const std::string from = fromNode + ":" + fromPrefix + channel;
        const std::string to = toNode + ":" + toPrefix + channel;
        if (!waitForOutput({"pw-link", "-o"}, from) || !waitForOutput({"pw-link", "-i"}, to)) return false;
        if (!run({"pw-link", from, to})) return false;
    }
    return true;
}

std::unique_ptr<Child> playInto(const std::filesystem::path& file, const std::string& node, const std::string& player) {
    auto child = std::make_unique<Child>(std::vector<std::string>{
        "pw-play", "-P", "{ node.name = \"" + player + "\" node.autoconnect = false }", file.string()});
    if (!child->running() || !linkPorts(player, "output_", node, "input_")) return nullptr;
    return child;
}

// The direction is the reverse of playInto: the node's ports are the outputs and the recorder's
// are the inputs. The rate agrees with kRecordingRate, and f32 is the sample format readFloatWav
// accepts.
std::unique_ptr<Child> recordFrom(const std::filesystem::path& file, const std::string& node, const std::string& portPrefix,
                                  const std::string& recorder) {
    auto child = std::make_unique<Child>(std::vector<std::string>{
        "pw-record", "-P", "{ node.name = \"" + recorder + "\" node.autoconnect = false }", "--format", "f32",
        "--rate", "48000", "--channels", "2", file.string()});
    if (!child->running() || !linkPorts(node, portPrefix, recorder, "input_")) return nullptr;
    return child;
}

// One figure for the whole stretch, so a gap in the recording lowers the level here, where
// measureSteady would take the median of blocks. Any missing value in sox's text makes the whole
// result empty.
std::optional<Measured> measure(const std::filesystem::path& file, double start, double length, int channel) {
    // sox writes stat to standard error: a small sh joins it to the output. The values are its
    // arguments, never part of the command text.
    const auto out = run({"sh", "-c", "sox \"$0\" -n trim \"$1\" \"$2\" remix \"$3\" stat 2>&1", file.string(),
                          number(start), number(length), std::to_string(channel)});
    if (!out) return std::nullopt;
    const auto rms = statValue(*out, "RMS     amplitude");
    const auto freq = statValue(*out, "Rough   frequency");
    const auto peak = statValue(*out, "Maximum amplitude");
    if (!rms || !freq || !peak) return std::nullopt;
    Measured m;
    m.rmsDb = *rms > 0 ? 20 * std::log10(*rms) : -200;
    m.frequency = *freq;
    m.peak = *peak;
    return m;
}

std::optional<std::vector<float>> readChannel(const std::filesystem::path& file, double start, double length,
                                              int channel) {
    const auto raw = run({"sox", file.string(), "-t", "f32", "-r", number(kRecordingRate), "-c", "1", "-", "remix",
                          std::to_string(channel), "trim", number(start), number(length)});
    if (!raw) return std::nullopt;
    std::vector<float> samples(raw->size() / sizeof(float));
    std::memcpy(samples.data(), raw->data(), samples.size() * sizeof(float));
    // One second asked for needs at least 43200 of 48000 samples, so a recording that ended early
    // is not judged as if it were complete.
    if (double(samples.size()) < 0.9 * length * kRecordingRate) return std::nullopt;
    return samples;
}

std::optional<std::vector<float>> readFloatWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads n bytes, at most 4, lowest first. The uint8_t cast keeps bytes above 127 from being
    // sign-extended. It checks no bounds: the callers make sure that the bytes exist.
    auto le = [&bytes](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    bool isFloat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // A chunk length larger than the file is cut to the bytes that remain, so the copy below
        // stays inside the buffer. The loop condition guarantees that the subtraction cannot wrap.
        const size_t size = std::min<size_t>(le(at + 4, 4), bytes.size() - at - 8);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            // An extensible header carries 0xFFFE as its tag and the real one in the first two
            // bytes of the sub-format at offset 24, hence the minimum size of 26. Tag 3 is IEEE
            // float.
            const uint32_t tag = le(body, 2) == 0xFFFE && size >= 26 ? le(body + 24, 2) : le(body, 2);
            isFloat = tag == 3 && le(body + 14, 2) == 32;
        } else if (id == "data") {
            // The format chunk has to come before the data; otherwise isFloat is still false here
            // and the file is refused.
            if (!isFloat) return std::nullopt;
            std::vector<float> samples(size / sizeof(float));
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * sizeof(float));
            return samples;
        }
        // RIFF chunks are padded to an even length: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Correlates each block with a cosine and a sine of the frequency; taking the magnitude of both
// makes the result independent of the tone's phase in the block.
double steadyToneDb(const std::vector<float>& samples, double rate, double frequency, size_t stride) {
    return medianOfBlocks(samples, rate, stride, -200, [&](const std::vector<double>& x) {
        // Hann window: a neighbouring tone, or the edge of a dropout, leaks little into the bin.
        double re = 0, im = 0, weights = 0;
        const double n = double(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n);
            const double phase = 2 * M_PI * frequency * double(i) / rate;
            re += w * x[i] * std::cos(phase);
            im += w * x[i] * std::sin(phase);
            weights += w;
        }
        // For a tone of amplitude A the magnitude is about A times weights / 2, so doubling and
        // dividing by weights restores A, and the root of 2 turns it into RMS. Amplitude 0.5 gives
        // 0.354, or about -9.03 dB.
        return toDb(2 * std::sqrt(re * re + im * im) / weights / std::sqrt(2.0));
    });
}

double steadyRmsDb(const std::vector<float>& samples, double rate, size_t stride) {
    return medianOfBlocks(samples, rate, stride, -200, [](const std::vector<double>& x) {
        double sum = 0;
        for (double v : x) sum += v * v;
        return toDb(std::sqrt(sum / double(x.size())));
    });
}

double steadyFrequency(const std::vector<float>& samples, double rate, size_t stride) {
    return medianOfBlocks(samples, rate, stride, 0, [rate](const std::vector<double>& x) {
        double first = -1, last = -1;
        int crossings = 0;
        for (size_t i = 1; i < x.size(); ++i) {
            // Strictly below zero and then at or above it: a sample of exactly 0 is counted once,
            // and the divisor below cannot be zero.
            if (x[i - 1] < 0 && x[i] >= 0) {
                // The crossing lies on the straight line between the two samples: -0.2 followed by
                // 0.6 puts it 0.25 of a sample after the first.
                const double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (first < 0) first = at;
                last = at;
                ++crossings;
            }
        }
        // N crossings span N - 1 periods: 100 crossings over 4752 samples at 48 kHz give 99 *
        // 48000 / 4752 = 1000 Hz. A tone below 10 Hz has at most one crossing in a 100 ms block
        // and reads as 0.
        return crossings > 1 && last > first ? double(crossings - 1) * rate / (last - first) : 0.0;
    });
}

std::optional<Measured> measureSteady(const std::filesystem::path& file, double start, double length, int channel) {
    const auto samples = readChannel(file, start, length, channel);
    if (!samples) return std::nullopt;
    Measured m;
    m.rmsDb = steadyRmsDb(*samples, kRecordingRate);
    m.frequency = steadyFrequency(*samples, kRecordingRate);
    // Unlike the two medians, the peak is the largest magnitude of any sample, so a single click
    // raises it.
    for (float v : *samples) m.peak = std::max(m.peak, double(std::fabs(v)));
    return m;
}

std::optional<double> steadyToneDb(const std::filesystem::path& file, double start, double length, double frequency,
                                   int channel) {
    const auto samples = readChannel(file, start, length, channel);
    if (!samples) return std::nullopt;
    return steadyToneDb(*samples, kRecordingRate, frequency);
}

// The band reaches 10 % to either side, 900 to 1100 for 1000 Hz, and only the first channel is
// read. The level covers the whole stretch, so gaps lower it, unlike in steadyToneDb.
std::optional<double> bandLevelDb(const std::filesystem::path& file, double start, double length, double frequency) {
    const auto out = run({"sh", "-c", "sox \"$0\" -n trim \"$1\" \"$2\" remix 1 sinc \"$3\"-\"$4\" stat 2>&1",
                          file.string(), number(start), number(length), number(frequency * 0.9),
                          number(frequency * 1.1)});
    if (!out) return std::nullopt;
    const auto rms = statValue(*out, "RMS     amplitude");
    if (!rms) return std::nullopt;
    return *rms > 0 ? 20 * std::log10(*rms) : -200;
}

}  // namespace PipeWireTestTools
