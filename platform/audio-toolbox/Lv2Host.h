#pragma once
// Internal: the LV2 side of the hosted plug-ins. The folders are LV2_PATH when set, else ~/.lv2,
// /usr/local/lib/lv2 and /usr/lib/lv2; every folder in them is a bundle. A bundle is described
// by the scanner program lv2-scan (found where vst3-scan is) in a process of its own with a time
// limit, so no description can take the program down or hold it: dynamic manifests are off and
// a plug-in whose port indexes are not 0..n-1 for n up to kMaxLv2Ports is refused before lilv
// is asked for its ports. The listing comes back as text that the program checks
// (lv2ReadListing). Listed are plug-ins with audio in and out whose other ports are control or
// atom ports and whose required features this host provides (URID map, options, bounded block
// length, worker). One URI in several bundles: the first complete description holds.
//
// An instance loads only its own bundle into a world of its own (shared by the instances of that
// bundle), with dynamic manifests off and the ports checked again, only when the bundle is
// unchanged since it was described and only from a library that, with every folder above it, is
// the user's or root's and nobody else may write to (trustedForCode). The scanner loads no
// plug-in library: describing reads the bundle's files alone.

#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/PcmBuffers.h"

#include <lilv/lilv.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace AudioToolboxInternal {

constexpr uint32_t kMaxLv2Ports = 4096;
constexpr size_t kMaxLv2UriLength = 4096;
// What a control's description carries for an editor at the most.
constexpr size_t kMaxLv2ScalePoints = 1024;
constexpr size_t kMaxLv2LabelLength = 64;
constexpr size_t kMaxLv2UnitSymbolLength = 16;
// An atom port's buffer: this size, or the larger one its rsz:minimumSize asks for up to the most.
constexpr uint32_t kLv2AtomBufferBytes = 8192;
constexpr uint32_t kMaxLv2AtomBufferBytes = uint32_t(4) << 20;

// URIs to numbers, shared by every instance of a world. Called by plug-ins off the audio thread.
class Lv2Urids {
public:
    uint32_t map(const char* uri);
    const char* unmap(uint32_t id);

private:
    std::mutex mMutex;
    std::map<std::string, uint32_t> mIds;
    std::vector<std::string> mUris;  // id - 1
};

// While it lives, this process reads the bundle's description alone: other processes (the
// scanner, the effect hosts of the bundle's other instances) wait for it, at most a few seconds,
// then read without it. Each reads the files whole, also a manifest that serves each reader its
// own copy (a pipe). The lock is a file of the user's own in the runtime folder, named by the
// bundle's path, so no other user can hold it; without a runtime folder of the user's alone,
// nothing is locked.
class Lv2BundleReadLock {
public:
    explicit Lv2BundleReadLock(const std::string& bundle);
    ~Lv2BundleReadLock();
    Lv2BundleReadLock(const Lv2BundleReadLock&) = delete;
    Lv2BundleReadLock& operator=(const Lv2BundleReadLock&) = delete;

private:
    int mFile = -1;
};

class Lv2World {
public:
    // One bundle (a folder path), without its dynamic manifest.
    explicit Lv2World(const std::string& bundle);
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return mWorld; }
    // Held around lilv calls that read or change the world's model (instantiate, state).
    std::mutex& mutex() { return mMutex; }
    Lv2Urids& urids() { return mUrids; }
    const LilvNode* node(const char* uri);

private:
    LilvWorld* mWorld;
    std::mutex mMutex;
    Lv2Urids mUrids;
    std::map<std::string, LilvNode*> mNodes;
};

struct Lv2Port {
    enum Kind { AudioIn, AudioOut, ControlIn, ControlOut, AtomIn, AtomOut };
    uint32_t index = 0;
    Kind kind = ControlIn;
    std::string symbol;
    std::string name;
    float minValue = 0, maxValue = 1, defaultValue = 0;
    UInt32 unit = 0;  // an AudioUnitParameterUnit
    bool enabled = false;  // the lv2:enabled port: the bypass
    // How the editor shows a control: pprops:logarithmic, lv2:enumeration, the labelled values
    // (scale points, by value) and the unit's symbol where no AudioUnitParameterUnit names it (from
    // the plug-in's bundle, else the units vocabulary's own description among the LV2 folders).
    bool logarithmic = false;
    bool enumeration = false;
    // lv2:sampleRate: the range, default and labelled values are fractions of the running rate.
    bool sampleRate = false;
    uint32_t minimumSize = 0;  // an atom port's rsz:minimumSize, in bytes
    std::vector<std::pair<float, std::string>> scalePoints;
    std::string unitSymbol;
};

// What the listing carries of a plug-in beside its names.
struct Lv2Description {
    std::vector<Lv2Port> ports;  // by port index
    UInt32 audioIns = 0, audioOuts = 0;
    bool worker = false;  // has the worker interface
    bool state = false;   // has the state interface
    int latencyPort = -1;
};

class Lv2PlugIn final : public HostedPlugIn, public Lv2Description {
public:
    AudioUnitBase* instantiate(Component* component, OSStatus* status) const override;

    std::string stamp;  // the bundle's stamp when it was described
    std::string portLines;  // the listing's port lines, read into ports when an instance is made
    uint32_t portCount = 0;
    // Set on the unit's own copy when it is made.
    std::shared_ptr<Lv2World> world;
    const LilvPlugin* plugin = nullptr;
};

// The LV2 folders, in search order.
std::vector<std::string> lv2Folders();
const HostedFormat& lv2Format();

// Why the plug-in's ports are refused (indexes not 0..n-1, n above kMaxLv2Ports), empty when
// they are fine; count is n. Asks lilv for nothing that loads the ports.
std::string lv2PortProblem(LilvWorld* world, const LilvPlugin* plugin, uint32_t* count);
// The file lilv loads the plug-in's code from (empty when it names none).
std::string lv2LibraryPath(const LilvPlugin* plugin);
// The scanner's side: the listing of one bundle's plug-ins.
std::string lv2DescribeBundle(const std::string& bundle);
// The program's side: the plug-ins of a listing, checked; false (with why) when it is unusable.
// Their ports stay text until lv2ReadPorts reads and checks them.
bool lv2ReadListing(const std::string& bundle, const std::string& stamp, const std::string& listing,
                    HostedFound& out, std::string& why);
bool lv2ReadPorts(Lv2PlugIn& plugIn, std::string& why);

}  // namespace AudioToolboxInternal
