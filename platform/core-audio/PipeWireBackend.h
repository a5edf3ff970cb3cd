#pragma once
// The audio hardware layer's second backend: the system's real devices through a PipeWire
// daemon. It lists the daemon's audio sinks and sources with their properties, follows its
// default devices and graph settings, and runs one pw_stream per device and direction whose
// process callback runs on PipeWire's real-time data thread.
//
// Threads: connect() and the stream calls from any control thread (never from a data-thread
// callback, except invokeOnDataThread). Observer calls come one at a time on the backend's own
// event thread, never on PipeWire's threads, so the observer may take its own locks there.
// Stream process callbacks run on the data thread and must not block, allocate or log.

#include "core-audio/CoreAudioTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CoreAudioInternal {

struct PipeWireNode {
    uint32_t id = 0;            // the daemon's global id
    std::string name;           // node.name: stable across restarts, the device UID
    std::string description;    // node.description: the name a user sees
    std::string manufacturer;   // the device's vendor where the daemon knows it
    bool input = false;         // a source (the layer's input device) or a sink (output)
    UInt32 channels = 2;
    std::vector<std::string> positions;  // audio.position, e.g. FL FR
    UInt32 transportType = 0;   // a kAudioDeviceTransportType value
    UInt32 terminalType = 0;    // a kAudioStreamTerminalType value
    bool ours = false;          // one of the virtual device nodes a Tessaro publishes (kVirtualDeviceKey)
};

// A node this process publishes in the daemon for other programs: a source they record from
// or a sink they play into. It lives as long as its Stream, or as long as the connection. It is
// scheduled only while a program is linked to it.
struct PipeWireVirtualNode {
    std::string name;         // node.name: the device UID
    std::string description;  // node.description: the device name
    bool source = true;       // Audio/Source (node.virtual), else Audio/Sink
    UInt32 channels = 2;
    Float64 rate = 48000.0;
    UInt32 latencyFrames = 512;  // the graph cycle it asks for; 0 asks for none
};

// The property that marks a Tessaro virtual device node, so that no Tessaro lists one as a
// device of the system.
inline constexpr const char* kVirtualDeviceKey = "tessaro.virtual-device";

struct PipeWireGraph {
    Float64 rate = 48000.0;
    std::vector<Float64> allowedRates{48000.0};
    UInt32 quantum = 1024;
};

// One cycle of a stream, as its process callback sees it: interleaved float frames (read them
// for an input stream, write them for an output stream), the graph clock's monotonic time and
// its position (the graph's frames at the cycle's start as the process's streams count them: the
// same for every stream of the process within one graph cycle; cycles the driver skipped for
// the whole graph are not counted, cycles the process missed are; 0 when unknown) and rate. An
// input stream that finds the frames of cycles it missed gets them first, each at its own
// cycle's place.
struct PipeWireCycle {
    float* frames = nullptr;
    UInt32 frameCount = 0;
    UInt32 channels = 0;
    uint64_t hostTime = 0;
    uint64_t graphPosition = 0;
    UInt32 graphRate = 0;
};

class PipeWireBackend {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void nodeAdded(const PipeWireNode& node) = 0;
        virtual void nodeRemoved(uint32_t id) = 0;
        // node.name of the default sink and source; empty when the daemon names none.
        virtual void defaultsChanged(const std::string& sink, const std::string& source) = 0;
        virtual void graphChanged(const PipeWireGraph& graph) = 0;
        // The daemon went away (before its nodes' removals), and a new connection answers. Streams
        // of openStream and published nodes are gone until opened or published again.
        virtual void daemonGone() {}
        virtual void daemonBack() {}
        // A node of publishNode got its first link of another program, or lost its last one.
        virtual void publishedNodeLinked(const std::string& /*name*/, bool /*linked*/) {}
    };

    class Stream {
    public:
        virtual ~Stream() = default;  // disconnects; the callback is not called once it returns
        // A stream of openStream: while inactive it keeps its links but is not scheduled, so the
        // device's node may idle and the session manager suspend it. Not on the data thread.
        virtual void setActive(bool active) = 0;
    };
    using Process = void (*)(void* context, const PipeWireCycle& cycle);

    // Null when no daemon answers (error says why). The nodes that exist already reach the
    // observer before connect returns.
    static std::unique_ptr<PipeWireBackend> connect(Observer* observer, std::string* error = nullptr);
    // True when a daemon answers a connection in the current environment.
    static bool daemonAnswers();
    virtual ~PipeWireBackend() = default;

    // Waits until the daemon has answered everything asked so far and the observer has heard it.
    virtual bool sync(int timeoutMs = 5000) = 0;
    // A stream to (output) or from (input) the node of that name, in 32-bit float at the rate,
    // asking the graph for cycles of latencyFrames; connected inactive unless active. Null on failure.
    virtual std::unique_ptr<Stream> openStream(const std::string& target, bool input, UInt32 channels, Float64 rate,
                                               UInt32 latencyFrames, Process process, void* context,
                                               bool active = true) = 0;
    // A node of this process that other programs link to (never linked by this process): its
    // process callback fills the cycle's frames (source) or reads them (sink) in 32-bit float
    // at the node's rate and channels; PipeWire converts for the programs. Null on failure.
    virtual std::unique_ptr<Stream> publishNode(const PipeWireVirtualNode& node, Process process, void* context) = 0;
    // Whether the daemon has a node of that node.name (as far as this connection has heard).
    virtual bool hasNodeNamed(const std::string& name) const = 0;
    // Runs work on the data thread between two cycles and waits for it (at once when called
    // from the data thread).
    virtual void invokeOnDataThread(const std::function<void()>& work) = 0;
    virtual bool onDataThread() const = 0;
    // The input streams the outputs of a cycle wait for (the clock aside): one per connected
    // device input. Not on the data thread.
    virtual int inputStreamsCounted() = 0;
    // Tests: the next count stream connections fail as a refused pw_stream_connect does.
    static void failNextStreamConnects(int count);
    // Work for the event thread, after the observer calls queued so far.
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace CoreAudioInternal
