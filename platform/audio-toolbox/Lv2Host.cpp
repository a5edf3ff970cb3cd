/*
 * Finds LV2 bundles in the search folders, turns the scanner's tab-separated listing into plug-in
 * entries and makes an effect unit from an entry on request. Reading goes in two steps:
 * lv2ReadListing checks the plug-in lines and keeps the port lines as text, and lv2ReadPorts
 * parses that text when instantiate runs. The bundle's stamp ties the steps together, since an
 * entry whose bundle has another stamp by then is refused. Instances of one bundle share a world
 * through worldFor, and lv2Format hands the search and reading functions out as one record.
 */
#include "audio-toolbox/Lv2Host.h"

#include "audio-toolbox/InstalledPlugIns.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/LV2EffectUnit.h"
#include "stand-in-log/StandInLog.h"

#include <unistd.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

STANDIN_LOG_MODULE("AudioToolboxLV2");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

std::vector<std::string> lv2Folders() {
    return plugInFolders("LV2_PATH", ".lv2", {"/usr/local/lib/lv2", "/usr/lib/lv2"});
}

namespace {

// The whole text must be one finite number: "1.5x", " 1", "inf" and an empty field fail.
// std::from_chars ignores the locale, so a decimal comma setting cannot change the result. *v may
// be written even when the answer is false.
bool readFloat(const std::string& s, float* v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*v);
}

// Both bounds are inclusive, and a number too large for long long fails through r.ec before the
// bounds are looked at.
bool readInt(const std::string& s, long long lo, long long hi, long long* v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v >= lo && *v <= hi;
}

// Empty fields are kept, so field positions stay fixed: "a\t\tb" gives "a", "" and "b". Even an
// empty line gives one empty field, so callers may read f[0] without a size check.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    return f;
}

// Folder order is kept, so a bundle in an earlier folder comes first. A folder that cannot be
// opened sets ec and adds nothing.
std::vector<std::string> lv2Bundles(const std::vector<std::string>& folders) {
    std::vector<std::string> bundles;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> inFolder;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dirError;
            if (it->is_directory(dirError)) inFolder.push_back(it->path().string());  // links followed, loops not
        }
        // Directory order is unspecified; sorting makes the result the same from run to run.
        std::sort(inFolder.begin(), inFolder.end());
        for (auto& b : inFolder) {
            // Duplicates are judged by the resolved path, but the path as found is what gets
            // listed. If a.lv2 in the first folder links to a.lv2 in the second, only the first
            // folder's path is returned.
            const std::string real = fs::weakly_canonical(b, ec).string();
            if (seen.insert(real).second) bundles.push_back(b);
        }
    }
    return bundles;
}

// The first folder with an executable scanner that also passes trustedForCode wins; an empty
// string means there is none.
std::string lv2Scanner() {
    for (const auto& folder : programPlugInFolders()) {
        const std::string scanner = folder + "/lv2-scan";
        if (access(scanner.c_str(), X_OK) == 0 && trustedForCode(scanner)) return scanner;
    }
    return {};
}

// Worlds of bundles that have instances, shared by them.
std::shared_ptr<Lv2World> worldFor(const std::string& bundle) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Lv2World>> worlds;
    std::lock_guard<std::mutex> lock(mutex);
    // The map holds weak pointers, so a world goes away with its last instance and the next
    // request fills the slot anew. The mutex stays held while a world is built, so two threads
    // asking for one bundle get the same world.
    auto& slot = worlds[bundle];
    std::shared_ptr<Lv2World> world = slot.lock();
    if (!world) {
        world = std::make_shared<Lv2World>(bundle);
        slot = world;
    }
    return world;
}

}  // namespace

// A plug-in line has nine fields and is followed by as many port lines as its last field says. One
// malformed line makes the whole listing unusable.
bool lv2ReadListing(const std::string& bundle, const std::string& stamp, const std::string& listing, HostedFound& out,
                    std::string& why) {
    std::istringstream lines(listing);
    std::string line;
    HostedFound found;
    while (std::getline(lines, line)) {
        const auto f = split(line);
        if ((f[0] == "skipped" || f[0] == "other") && f.size() == 3) continue;  // logged when scanned
        long long version = 0, worker = 0, state = 0, latency = 0, count = 0;
        // The tests run left to right, and count must be read before the latency port, whose upper
        // bound depends on it: with 5 ports, -1 (none) to 4 is accepted. The version's bound makes
        // the later cast to UInt32 lossless.
        if (f[0] != "plugin" || f.size() != 9 || f[1].empty() || !readInt(f[4], 0, 0xffffffffll, &version) ||
            !readInt(f[5], 0, 1, &worker) || !readInt(f[6], 0, 1, &state) || !readInt(f[8], 1, kMaxLv2Ports, &count) ||
            !readInt(f[7], -1, count - 1, &latency)) {
            why = "line \"" + hostedText(line, 80) + "\"";
            return false;
        }
        // A URI too long to be a name is this plug-in's fault alone: its ports are passed over.
        const bool usable = f[1].size() <= kMaxLv2UriLength;
        auto plugIn = std::make_shared<Lv2PlugIn>();
        plugIn->key = f[1];
        plugIn->bundle = bundle;
        plugIn->stamp = stamp;
        plugIn->version = UInt32(version);
        plugIn->worker = worker != 0;
        plugIn->state = state != 0;
        plugIn->latencyPort = int(latency);
        // The ports are read when an instance is made: a listing of hundreds of effects is served
        // at start without them.
        for (long long i = 0; i < count; ++i) {
            if (!std::getline(lines, line) || line.compare(0, 5, "port\t") != 0) {
                why = "port " + std::to_string(i) + " of " + hostedText(f[1], 256);
                return false;
            }
            // std::getline dropped the line end; it is put back because lv2ReadPorts splits this
            // text by lines again.
            plugIn->portLines += line;
            plugIn->portLines += '\n';
        }
        // This comes after the port loop on purpose: the port lines are consumed by now, so the
        // next line read is the next plug-in's.
        if (!usable) continue;
        plugIn->portCount = uint32_t(count);
        // Names are cut and cleaned here, also those of scans stored by an earlier version.
        const std::string maker = f[3].empty() ? "LV2" : hostedText(f[3], kMaxHostedNameBytes);
        plugIn->name = hostedRegistryName(maker, f[2].empty() ? f[1] : f[2]);
        found.emplace_back(std::move(plugIn), maker);
    }
    // Entries reach out only once the whole listing has been read, so a failure leaves the
    // caller's list as it was.
    for (auto& f : found) out.push_back(std::move(f));
    return true;
}

// Fills ports and the audio counts from portLines. On failure ports may be partly filled, so the
// caller must drop the object; instantiate passes its own copy.
bool lv2ReadPorts(Lv2PlugIn& plugIn, std::string& why) {
    std::istringstream lines(plugIn.portLines);
    std::string line;
    plugIn.ports.clear();
    plugIn.ports.reserve(plugIn.portCount);
    plugIn.audioIns = plugIn.audioOuts = 0;
    for (uint32_t i = 0; i < plugIn.portCount; ++i) {
        long long index = 0, kind = 0, unit = 0, enabled = 0, logarithmic = 0, enumeration = 0, points = 0,
                  sampleRate = 0, minimumSize = 0;
        Lv2Port d;
        // A missing line becomes an empty list, which the size test below rejects before any field
        // is read.
        const auto p = std::getline(lines, line) ? split(line) : std::vector<std::string>{};
        // The symbol names the port in a stored state and is taken as it is; the texts an
        // editor shows are cleaned and cut.
        if (p.size() < 16 || p[0] != "port" || !readInt(p[1], i, i, &index) || !readInt(p[2], 0, 5, &kind) ||
            p[3].size() > 256 || !readFloat(p[5], &d.minValue) || !readFloat(p[6], &d.maxValue) ||
            !readFloat(p[7], &d.defaultValue) || d.minValue > d.maxValue || !readInt(p[8], 0, 0xffff, &unit) ||
            !readInt(p[9], 0, 1, &enabled) || !readInt(p[10], 0, 1, &logarithmic) || !readInt(p[11], 0, 1, &enumeration) ||
            !readInt(p[13], 0, 1, &sampleRate) || !readInt(p[14], 0, kMaxLv2AtomBufferBytes, &minimumSize) ||
            !readInt(p[15], 0, kMaxLv2ScalePoints, &points) || p.size() != 16 + 2 * size_t(points)) {
            why = "port " + std::to_string(i) + " is not described";
            return false;
        }
        d.logarithmic = logarithmic != 0;
        d.enumeration = enumeration != 0;
        d.sampleRate = sampleRate != 0;
        d.minimumSize = uint32_t(minimumSize);
        d.unitSymbol = hostedText(p[12], kMaxLv2UnitSymbolLength);
        for (size_t k = 16; k < p.size(); k += 2) {
            float value = 0;
            // Values must lie in the port's range and rise strictly: 0, 0.5, 1 passes, while 0, 1,
            // 1 is refused.
            if (!readFloat(p[k], &value) || value < d.minValue || value > d.maxValue ||
                (!d.scalePoints.empty() && value <= d.scalePoints.back().first)) {
                why = "port " + std::to_string(i) + " has a wrong list of values";
                return false;
            }
            d.scalePoints.emplace_back(value, hostedText(p[k + 1], kMaxLv2LabelLength));
        }
        d.index = uint32_t(index);
        d.kind = Lv2Port::Kind(kind);
        d.symbol = p[3];
        d.name = hostedText(p[4], kMaxHostedNameBytes);
        // A default outside the range is moved to the nearest end, not refused: 2 in the range 0
        // to 1 becomes 1. std::clamp needs min <= max, which was checked above.
        d.defaultValue = std::clamp(d.defaultValue, d.minValue, d.maxValue);
        d.unit = UInt32(unit);
        // Only a control input can act as the bypass; the mark is ignored on other kinds.
        d.enabled = enabled != 0 && d.kind == Lv2Port::ControlIn;
        if (d.kind == Lv2Port::AudioIn) ++plugIn.audioIns;
        if (d.kind == Lv2Port::AudioOut) ++plugIn.audioOuts;
        plugIn.ports.push_back(std::move(d));
    }
    if (plugIn.audioIns == 0 || plugIn.audioOuts == 0 || plugIn.audioIns > kMaxHostedChannels ||
        plugIn.audioOuts > kMaxHostedChannels) {
        why = "its audio ports are not those of an effect";
        return false;
    }
    // The listing's reader checks the index against the count; a plug-in made otherwise is not
    // trusted with it.
    if (plugIn.latencyPort >= 0 && (size_t(plugIn.latencyPort) >= plugIn.ports.size() ||
                                    plugIn.ports[size_t(plugIn.latencyPort)].kind != Lv2Port::ControlOut))
        plugIn.latencyPort = -1;
    return true;
}

}  // namespace AudioToolboxInternal

// Matches on type, subtype and manufacturer together. An empty string means the description
// belongs to no installed hosted plug-in.
std::string AudioInstalledPlugIns::formatOf(const AudioComponentDescription& d) {
    // Asked for each plug-in of a walk of the registry: the walk's list stays what it got.
    for (const auto& plugIn : AudioToolboxInternal::peekInstalledHostedPlugIns())
        if (plugIn->description.componentType == d.componentType &&
            plugIn->description.componentSubType == d.componentSubType &&
            plugIn->description.componentManufacturer == d.componentManufacturer)
            return dynamic_cast<const AudioToolboxInternal::Lv2PlugIn*>(plugIn.get()) ? "LV2" : "VST3";
    return {};
}

namespace AudioToolboxInternal {

const HostedFormat& lv2Format() {
    // lv2Bundles and lv2Scanner have internal linkage, so other files reach them through these
    // pointers. The static object keeps the returned reference valid.
    static const HostedFormat format{'L', "LV2", &lv2Folders, &lv2Bundles, &lv2Scanner, &lv2ReadListing};
    return format;
}

// Status starts as a failure, so each early return below reports one without setting it again.
AudioUnitBase* Lv2PlugIn::instantiate(Component* component, OSStatus* status) const {
    *status = kAudioUnitErr_FailedInitialization;
    // The description is read again in this process: only as it was when the scanner read it.
    if (bundleStamp(bundle) != stamp) {
        STANDIN_ERR("LV2 plug-in %s is not instantiated: its bundle %s changed since it was described", key.c_str(),
                    bundle.c_str());
        return nullptr;
    }
    // The method is const and the entry may serve further instances, so ports, world and plugin
    // are set on a copy.
    Lv2PlugIn bound = *this;
    if (std::string why; !lv2ReadPorts(bound, why)) {
        STANDIN_ERR("LV2 plug-in %s is not instantiated: %s", key.c_str(), why.c_str());
        return nullptr;
    }
    bound.portLines.clear();
    {
        // The lock is taken before worldFor, which may read the bundle's files. bound lives
        // outside this block, so the world outlasts the guard on its mutex. The guard ends before
        // LV2EffectUnit::create runs, as std::mutex cannot be locked twice by one thread.
        const Lv2BundleReadLock alone(bundle);  // the world and the plug-in's data read whole
        bound.world = worldFor(bundle);
        std::lock_guard<std::mutex> lock(bound.world->mutex());
        LilvNode* uri = lilv_new_uri(bound.world->world(), key.c_str());
        // The plug-in belongs to the world, so the pointer is good only while bound.world or a
        // copy of it is held.
        bound.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(bound.world->world()), uri);
        lilv_node_free(uri);
        uint32_t count = 0;
        const std::string why = bound.plugin ? lv2PortProblem(bound.world->world(), bound.plugin, &count) : "it is gone";
        // The ports in the world must also match the listing in number, since the parsed ports are
        // used by index.
        if (!why.empty() || count != bound.ports.size()) {
            STANDIN_ERR("LV2 plug-in %s is not instantiated: %s", key.c_str(), why.empty() ? "its ports changed" : why.c_str());
            return nullptr;
        }
    }
    return LV2EffectUnit::create(component, bound, status);
}

}  // namespace AudioToolboxInternal
