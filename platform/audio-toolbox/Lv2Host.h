#pragma once
// Internal: the LV2 side of the hosted plug-ins. A world is lilv's view of the LV2 folders
// (LV2_PATH when set, else ~/.lv2, /usr/local/lib/lv2 and /usr/lib/lv2); a rescan makes a new
// world and the old one lives on for the instances made from it. Listed are plug-ins with audio
// in and out whose other ports are control or atom ports and whose required features this host
// provides (URID map, options, bounded block length, worker). Nothing of a plug-in's code is
// loaded by the scan; a plug-in whose description is incomplete or whose library is missing is
// skipped with a log line.

#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/PcmBuffers.h"

#include <lilv/lilv.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace AudioToolboxInternal {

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

class Lv2World {
public:
    explicit Lv2World(const std::vector<std::string>& folders);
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
    // (scale points, by value) and the unit's symbol where no AudioUnitParameterUnit names it.
    bool logarithmic = false;
    bool enumeration = false;
    std::vector<std::pair<float, std::string>> scalePoints;
    std::string unitSymbol;
};

class Lv2PlugIn final : public HostedPlugIn {
public:
    AudioUnitBase* instantiate(Component* component, OSStatus* status) const override;

    std::shared_ptr<Lv2World> world;
    const LilvPlugin* plugin = nullptr;
    std::vector<Lv2Port> ports;  // by port index
    UInt32 audioIns = 0, audioOuts = 0;
    bool worker = false;  // has the worker interface
    bool state = false;   // has the state interface
    int latencyPort = -1;
};

// The LV2 folders, in search order.
std::vector<std::string> lv2Folders();
// The effects of a new world over the folders, with their makers (for the codes).
std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> scanLv2(const std::vector<std::string>& folders);

}  // namespace AudioToolboxInternal
