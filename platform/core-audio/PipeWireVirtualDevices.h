#pragma once
// The hosted driver's devices as nodes of the PipeWire daemon, for other programs: each device
// the driver shows to programs other than ours becomes a node with its name (node.description)
// and UID (node.name); an input device becomes a source they record from, an output device a
// sink they play into. The driver stays the one place the audio goes through (loop-back ring,
// controls), and the graph's clock drives it: while the nodes exist the host runs the IO cycles
// of all the driver's clients (the program's mixes and the nodes' own clients) from the first
// node process callback of each graph cycle, on PipeWire's real-time data thread, for the
// frames of that cycle. A small lock-free ring per node hands the frames between its client's
// IO cycle and the node's own callback in the same graph cycle. Nothing runs while no program
// is linked to a node.
//
// Threads: prepare, connect and destroy from one controlling thread at a time.

#include "core-audio/PipeWireBackend.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PlugInHost;

namespace CoreAudioInternal {

class PipeWireVirtualDevices {
public:
    // The driver client that stands for the daemon's programs: no process has this ID (Linux
    // process IDs stay below 2^22), and its empty bundle identifier makes it an ordinary client.
    static constexpr pid_t kClientProcess = 0x3ffffff0;
    static constexpr UInt32 kFirstClientID = 0x50570000;

    struct Published {
        std::string name;  // node.name (the device UID)
        std::string description;
        bool source = true;
        UInt32 channels = 0;
        Float64 rate = 0;
    };

    // Two steps. prepare registers the driver clients and starts their IO (with the layer's
    // lock held, as every host call); connect makes the nodes, without that lock: connecting a
    // stream waits for PipeWire's data thread, whose render cycles may wait for the layer's lock.
    // Null / false (error says why) when the daemon already has a node of one of the UIDs
    // (another Tessaro publishes them) or a node cannot be made. onEveryCycle, when set, runs at
    // the start of every node cycle on the data thread (tests count its allocations there).
    static std::unique_ptr<PipeWireVirtualDevices> prepare(PlugInHost& host, PipeWireBackend& backend,
                                                           std::function<void()> onEveryCycle, std::string* error);
    // connect makes the nodes that are missing: also after suspend, once the daemon is back.
    bool connect(PipeWireBackend& backend, std::string* error);
    // The daemon went away with the nodes: the driver's cycles wait for the graph, as the
    // devices' streams do (IO threads would run the mixes on without their inputs, which then
    // drop them), until connect. Without the layer's lock.
    void suspend();
    // The nodes leave the daemon, then the IO clients stop (without the layer's lock: it waits
    // for PipeWire's data thread).
    ~PipeWireVirtualDevices();

    const std::vector<Published>& published() const { return published_; }
    // Reader cycles that found too few frames (ran dry) or too many (dropped to stay in time).
    uint64_t underruns() const;

    struct Node;
    struct Clock;

private:
    explicit PipeWireVirtualDevices(PlugInHost& host);
    PlugInHost& host_;
    std::unique_ptr<Clock> clock_;
    std::vector<Published> published_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

// Frames between one writer and one reader (threads or calls). The reader keeps the fill between
// one cycle's frames plus a cushion (against the two sides' jitter) and a bound: it waits for a
// cycle's frames before it starts, and starts at the cushion's delay (its first frames silent);
// it plays silence for what is missing and drops what would make the delay grow (two clocks that
// drift).
class VirtualDeviceRing {
public:
    VirtualDeviceRing(UInt32 channels, UInt32 capacityFrames, UInt32 cushionFrames);
    void push(const float* frames, UInt32 count);  // writer: what does not fit is dropped
    void pull(float* frames, UInt32 count);        // reader: always fills count frames
    uint64_t glitches() const { return glitches_.load(std::memory_order_relaxed); }  // the reader's
    UInt32 fill() const;

private:
    const UInt32 channels_, capacity_, cushion_;
    std::vector<float> ring_;
    std::atomic<uint64_t> written_{0}, taken_{0}, glitches_{0};
    bool started_ = false;  // reader only
};

}  // namespace CoreAudioInternal
