#pragma once
// Helpers for tests that run against the private PipeWire session of scripts/pipewire-session.sh
// (its variables come from CTest): running the daemon's own tools, feeding a source with
// pw-play, recording a sink's monitor with pw-record, and judging a recording: sox reads it, and
// levels and frequencies are the median over 100 ms blocks, so a block the graph drops now and
// then on a loaded machine cannot move a verdict while a wrong level, frequency or silence does.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PipeWireTestTools {

// True when the test runs inside a private session (never the user's own).
bool inPrivateSession();

// Runs a program (no shell) and returns its standard output, or nothing when it failed or gave no
// answer within 20 s (it is then killed).
std::optional<std::string> run(const std::vector<std::string>& argv);

// A program running in the background until stopped (SIGINT, as a user's Ctrl-C) or destroyed.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid_ > 0; }
    int stop();  // exit status
    int wait();  // until it ends by itself

private:
    pid_t pid_ = -1;
};

// Waits until a command's output contains the text.
bool waitForOutput(const std::vector<std::string>& argv, const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

// Links every output port of one node to the input port of the same channel of another
// (node:output_FL -> other:input_FL ...), once the ports exist.
bool linkPorts(const std::string& fromNode, const std::string& fromPrefix, const std::string& toNode,
               const std::string& toPrefix);

// pw-play of a file into a node's input ports, linked by hand (the session manager would pick a
// sink for a playback stream); the node name of the player is `player`.
std::unique_ptr<Child> playInto(const std::filesystem::path& file, const std::string& node, const std::string& player);
// pw-record of a sink's monitor ports (or a source's capture ports) into a file.
std::unique_ptr<Child> recordFrom(const std::filesystem::path& file, const std::string& node, const std::string& portPrefix,
                                  const std::string& recorder);

// What sox measures of one channel of a recording between two times.
struct Measured {
    double rmsDb = -200;       // RMS level in dBFS
    double frequency = 0;      // sox's rough frequency
    double peak = 0;
};
std::optional<Measured> measure(const std::filesystem::path& file, double start, double length, int channel = 1);
// The RMS level in dBFS of a band-passed copy (around the frequency): a tone's own level.
std::optional<double> bandLevelDb(const std::filesystem::path& file, double start, double length, double frequency);

// One channel of a recording between two times as sox decodes it: float samples at 48 kHz.
// Nothing when sox fails or the recording is shorter than nine tenths of the length asked.
std::optional<std::vector<float>> readChannel(const std::filesystem::path& file, double start, double length,
                                              int channel = 1);

// Every sample of a 32-bit float WAV file (as pw-record writes it), interleaved and exactly as
// written: sox would clip them at full scale and cannot tell NaN. Nothing when it is no such file.
std::optional<std::vector<float>> readFloatWav(const std::filesystem::path& file);

// Block-wise judgements of samples (every stride-th one, from the first): each is the median of
// the values of the 100 ms blocks. A too short input has no block and judges as silence.
// The level of one frequency in dBFS of a sine's RMS (one Hann-windowed DFT bin).
double steadyToneDb(const std::vector<float>& samples, double rate, double frequency, size_t stride = 1);
// The RMS level in dBFS.
double steadyRmsDb(const std::vector<float>& samples, double rate, size_t stride = 1);
// The frequency from rising zero crossings (interpolated between samples); 0 for silence.
double steadyFrequency(const std::vector<float>& samples, double rate, size_t stride = 1);

// The same of one channel of a recording between two times (peak over the whole stretch).
std::optional<Measured> measureSteady(const std::filesystem::path& file, double start, double length,
                                      int channel = 1);
std::optional<double> steadyToneDb(const std::filesystem::path& file, double start, double length, double frequency,
                                   int channel = 1);

}  // namespace PipeWireTestTools
