// The hosted driver's devices as PipeWire nodes: a host IO client per device on one side, a
// published node on the other, a lock-free ring between them, the graph's cycle driving both.
#include "core-audio/PipeWireVirtualDevices.h"

#include "core-audio/GraphTimeLine.h"
#include "core-audio/PlugInHost.h"
#include "dispatch/MachTime.h"

#include <algorithm>
#include <cstring>

namespace CoreAudioInternal {

namespace {
constexpr UInt32 kCushionFrames = 128;
}  // namespace

VirtualDeviceRing::VirtualDeviceRing(UInt32 channels, UInt32 capacityFrames, UInt32 cushionFrames)
    : channels_(std::max<UInt32>(channels, 1)), capacity_(capacityFrames), cushion_(cushionFrames),
      ring_(size_t(capacityFrames) * channels_, 0.0f) {}

UInt32 VirtualDeviceRing::fill() const {
    return UInt32(written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_acquire));
}

void VirtualDeviceRing::push(const float* frames, UInt32 count) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    const uint64_t r = taken_.load(std::memory_order_acquire);
    const uint64_t room = capacity_ - (w - r);
    // Full: nobody reads (no program records the node); the newest frames are dropped.
    const uint64_t n = std::min<uint64_t>(count, room);
    const uint64_t first = std::min<uint64_t>(n, capacity_ - w % capacity_);
    std::memcpy(&ring_[(w % capacity_) * channels_], frames, first * channels_ * sizeof(float));
    std::memcpy(&ring_[0], frames + first * channels_, (n - first) * channels_ * sizeof(float));
    written_.store(w + n, std::memory_order_release);
}

void VirtualDeviceRing::pull(float* frames, UInt32 count) {
    const uint64_t w = written_.load(std::memory_order_acquire);
    uint64_t r = taken_.load(std::memory_order_relaxed);
    const size_t samples = size_t(count) * channels_;
    if (!started_) {
        if (w - r < uint64_t(count)) {
            std::fill(frames, frames + samples, 0.0f);
            return;
        }
        started_ = true;
        const uint64_t missing = uint64_t(count) + cushion_ - std::min<uint64_t>(w - r, uint64_t(count) + cushion_);
        if (missing > 0) {
            // A whole cycle is there but not yet the cushion: the cycle plays at the delay it
            // keeps from now on, its first frames silent, instead of a whole cycle of silence
            // (the first recorder of a published node heard that).
            const uint64_t n = uint64_t(count) - missing;
            std::fill(frames, frames + missing * channels_, 0.0f);
            const uint64_t first = std::min<uint64_t>(n, capacity_ - r % capacity_);
            std::memcpy(frames + missing * channels_, &ring_[(r % capacity_) * channels_],
                        first * channels_ * sizeof(float));
            std::memcpy(frames + (missing + first) * channels_, &ring_[0], (n - first) * channels_ * sizeof(float));
            taken_.store(r + n, std::memory_order_release);
            return;
        }
    }
    if (w - r > uint64_t(count) + 2 * uint64_t(cushion_)) {  // behind: keep only the cushion
        r = w - (uint64_t(count) + cushion_);
        glitches_.fetch_add(1, std::memory_order_relaxed);
    }
    const uint64_t n = std::min<uint64_t>(count, w - r);
    const uint64_t first = std::min<uint64_t>(n, capacity_ - r % capacity_);
    std::memcpy(frames, &ring_[(r % capacity_) * channels_], first * channels_ * sizeof(float));
    std::memcpy(frames + first * channels_, &ring_[0], (n - first) * channels_ * sizeof(float));
    std::fill(frames + n * channels_, frames + samples, 0.0f);
    if (n < count) {  // ran dry: wait for the cushion again
        started_ = false;
        glitches_.fetch_add(1, std::memory_order_relaxed);
    }
    taken_.store(r + n, std::memory_order_release);
}

// The graph's clock as the host's IO cycles follow it (data thread only): the first node callback
// of a graph cycle runs the host's cycle for that many frames, on the graph's time line.
struct PipeWireVirtualDevices::Clock {
    PlugInHost* host = nullptr;
    uint64_t lastPosition = UINT64_MAX;
    GraphTimeLine line;

    void cycle(const PipeWireCycle& c, Float64 rate) {
        if (c.graphPosition != 0 && c.graphPosition == lastPosition) return;  // this graph cycle has run
        lastPosition = c.graphPosition;
        Float64 start = 0;
        line.begin(c.graphPosition, c.graphRate, rate, start);  // once a position: never Again
        host->runGraphCycle(c.frameCount, start, c.hostTime ? c.hostTime : mach_absolute_time());
        line.end(start, c.frameCount);
    }
};

struct PipeWireVirtualDevices::Node {
    AudioObjectID device = 0;
    Clock* clock = nullptr;
    UInt32 clientID = 0;
    bool source = true;
    Float64 rate = 48000.0;
    bool ioStarted = false;
    std::unique_ptr<VirtualDeviceRing> ring;
    std::unique_ptr<PipeWireBackend::Stream> stream;
    std::function<void()> hook;

    // On PipeWire's data thread: a source hands the programs what the device's IO read, a sink
    // takes what they played for the device's IO to write.
    static void process(void* context, const PipeWireCycle& cycle) {
        auto* node = static_cast<Node*>(context);
        if (node->hook) node->hook();
        if (node->source) {
            node->clock->cycle(cycle, node->rate);
            node->ring->pull(cycle.frames, cycle.frameCount);
        } else {
            node->ring->push(cycle.frames, cycle.frameCount);
            node->clock->cycle(cycle, node->rate);
        }
    }
};

PipeWireVirtualDevices::PipeWireVirtualDevices(PlugInHost& host) : host_(host), clock_(std::make_unique<Clock>()) {
    clock_->host = &host;
}

std::unique_ptr<PipeWireVirtualDevices> PipeWireVirtualDevices::prepare(PlugInHost& host, PipeWireBackend& backend,
                                                                         std::function<void()> onEveryCycle,
                                                                         std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return std::unique_ptr<PipeWireVirtualDevices>();
    };
    std::unique_ptr<PipeWireVirtualDevices> self(new PipeWireVirtualDevices(host));
    const pid_t pid = kClientProcess;
    host.setProcessBundleID(pid, std::string());

    std::vector<AudioObjectID> devices(64);
    UInt32 size = 0;
    host.getProperty(1, pid, {kAudioPlugInPropertyDeviceList, kAudioObjectPropertyScopeGlobal, 0},
                     UInt32(devices.size() * sizeof(AudioObjectID)), devices.data(), &size);
    devices.resize(size / sizeof(AudioObjectID));

    for (AudioObjectID device : devices) {
        const UInt32 clientID = kFirstClientID + UInt32(self->nodes_.size());
        if (host.addClient(device, clientID, pid) != kAudioHardwareNoError) continue;
        if (host.getUInt32(device, pid, kAudioDevicePropertyIsHidden) != 0) {
            host.removeClient(device, clientID, pid);
            continue;
        }
        const AudioObjectID stream = device + 1;
        AudioStreamBasicDescription format{};
        host.getProperty(stream, pid, {kAudioStreamPropertyVirtualFormat, kAudioObjectPropertyScopeGlobal, 0},
                         sizeof format, &format);
        Published entry;
        entry.name = host.getString(device, pid, kAudioDevicePropertyDeviceUID);
        entry.description = host.getString(device, pid, kAudioObjectPropertyName);
        entry.source = host.getUInt32(stream, pid, kAudioStreamPropertyDirection) != 0;
        entry.channels = format.mChannelsPerFrame;
        entry.rate = format.mSampleRate;
        // The host's IO cycles carry interleaved stereo float.
        if (entry.name.empty() || entry.channels != 2 || !(entry.rate > 0)) {
            host.removeClient(device, clientID, pid);
            continue;
        }
        if (backend.hasNodeNamed(entry.name))
            return fail("the PipeWire daemon has a node \"" + entry.name + "\" already (another Tessaro runs)");

        auto node = std::make_unique<Node>();
        node->device = device;
        node->clientID = clientID;
        node->source = entry.source;
        node->rate = entry.rate;
        node->hook = onEveryCycle;
        node->clock = self->clock_.get();
        // Writer and reader run in the same graph cycle, one after the other: the cushion covers
        // only what the nodes' resamplers make of one cycle (a frame or two more or less). The
        // ring holds the largest graph cycle (8192 frames) at up to four times the graph's rate.
        node->ring = std::make_unique<VirtualDeviceRing>(entry.channels, 65536, kCushionFrames);
        PlugInHost::IOClient client;
        client.device = device;
        client.stream = stream;
        client.clientID = clientID;
        client.operation = entry.source ? kAudioServerPlugInIOOperationReadInput : kAudioServerPlugInIOOperationWriteMix;
        VirtualDeviceRing* ring = node->ring.get();
        if (entry.source)
            client.callback = [ring](float* frames, UInt32 count, Float64) { ring->push(frames, count); };
        else
            client.callback = [ring](float* frames, UInt32 count, Float64) { ring->pull(frames, count); };
        if (host.startIO(client) != kAudioHardwareNoError) {
            host.removeClient(device, clientID, pid);
            return fail("the driver did not start IO for " + entry.name);
        }
        node->ioStarted = true;
        self->nodes_.push_back(std::move(node));
        self->published_.push_back(entry);
    }
    return self;
}

bool PipeWireVirtualDevices::connect(PipeWireBackend& backend, std::string* error) {
    // From now on the graph runs the driver's IO (the program's clients' too); the IO threads end
    // and the graph's time line goes on from where theirs is (no cycle runs before the nodes).
    host_.setCyclesFromGraph(true);
    if (!nodes_.empty()) clock_->line.restart(host_.driverSampleTimeNow(nodes_.front()->device));
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Published& entry = published_[i];
        Node& node = *nodes_[i];
        if (node.stream) continue;
        PipeWireVirtualNode spec;
        spec.name = entry.name;
        spec.description = entry.description;
        spec.source = entry.source;
        spec.channels = entry.channels;
        spec.rate = entry.rate;
        spec.latencyFrames = 0;  // no cycle of its own to ask for: the driver's IO follows the graph's
        node.stream = backend.publishNode(spec, &Node::process, &node);
        if (!node.stream) {
            if (error) *error = "PipeWire did not make the node " + entry.name;
            return false;
        }
    }
    return true;
}

void PipeWireVirtualDevices::suspend() {
    for (auto& node : nodes_) node->stream.reset();  // no process callback runs once this returns
}

PipeWireVirtualDevices::~PipeWireVirtualDevices() {
    suspend();
    for (auto& node : nodes_) {
        if (node->ioStarted) host_.stopIO(node->device, node->clientID);
        host_.removeClient(node->device, node->clientID, kClientProcess);
    }
    host_.setCyclesFromGraph(false);  // the program's clients that still run get IO threads again
}

uint64_t PipeWireVirtualDevices::underruns() const {
    uint64_t total = 0;
    for (const auto& node : nodes_) total += node->ring->glitches();
    return total;
}

}  // namespace CoreAudioInternal
