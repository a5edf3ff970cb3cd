/*
 * Turns one LV2 bundle into a tab-separated listing. lv2DescribeBundle locks the bundle, loads it
 * into its own lilv world and passes each plug-in to describe, which checks the port indexes
 * first, then the library, features and type, and then fills an Lv2Description port by port. An
 * accepted plug-in gives a "plugin" line followed by its "port" lines; a refused one gives a
 * single line with the reason. The lilv calls of a listing run under the world's mutex, and the
 * URI nodes they compare with are cached in the world. The URID map here is separate from that
 * path and has its own mutex.
 */
#include "audio-toolbox/Lv2Host.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/LV2EffectUnit.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

// What both the scanner program and the host need of a description: worlds of one bundle, the
// port check and the listing. Nothing here logs or loads a plug-in's code.

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

// Ids count up from 1 in the order URIs are first seen, which leaves 0 for null. The first URI
// gets 1, the next 2, and asking for the first again adds nothing and returns 1. The id - 1
// position in mUris is the way back, so both containers must grow together under the mutex.
uint32_t Lv2Urids::map(const char* uri) {
    if (uri == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    auto [it, added] = mIds.emplace(uri, uint32_t(mUris.size() + 1));
    if (added) mUris.emplace_back(uri);
    return it->second;
}

const char* Lv2Urids::unmap(uint32_t id) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Entries are never removed and a vector of strings keeps each string's characters in place
    // only until it grows: the map's keys are stable, so hand out those.
    if (id == 0 || id > mUris.size()) return nullptr;
    // The find cannot miss: map adds a URI to both containers within one hold of the mutex.
    return mIds.find(mUris[id - 1])->first.c_str();
}

namespace {

// A folder that only its owner, this user, may change: the runtime folder and ours in it.
bool ownFolder(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR. Modes 0700 and
    // 0755 pass; 0775 fails on its group write bit.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// "<runtime folder>/tessaro-lv2-bundles/<hash of the bundle's path>": the user's own file, so
// nobody else can take the lock (a bundle's folder is shared, and reading it is enough to lock it).
std::string bundleLockPath(const std::string& bundle) {
    // An empty result means there is no place for a lock file, and the bundle is then read without
    // a lock.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || !ownFolder(runtime)) return {};
    const std::string folder = std::string(runtime) + "/tessaro-lv2-bundles";
    // EEXIST is the normal case after the first run. mkdir then says nothing about who owns the
    // existing entry or its mode, hence the check that follows.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!ownFolder(folder)) return {};
    // Resolved first, so a bundle reached through a link or another spelling of its path hashes to
    // the same lock file. A path that cannot be resolved is hashed as given.
    char* resolved = realpath(bundle.c_str(), nullptr);
    const std::string path = resolved ? resolved : bundle;
    free(resolved);
    // Two bundles whose paths hash alike would share a file and merely wait for each other.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    // Room for the slash, 16 hex digits and the terminator, 18 bytes in all.
    char name[24];
    std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
    return folder + name;
}

}  // namespace

// The lock is best effort: when it cannot be had, the constructor still returns normally and the
// caller reads on. It is exclusive, so two readers of one bundle take turns as well.
Lv2BundleReadLock::Lv2BundleReadLock(const std::string& bundle) {
    const std::string path = bundleLockPath(bundle);
    if (path.empty()) return;
    // O_NOFOLLOW makes the open fail on a symbolic link. O_CLOEXEC matters for the lock too: an
    // flock belongs to the open file, so a program started meanwhile would otherwise inherit it
    // and keep it held after the close here.
    mFile = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    // Checked on the descriptor, not on the path, so the answer is about the very file that was
    // opened.
    if (mFile >= 0 && (fstat(mFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        close(mFile);
        mFile = -1;
    }
    for (int tries = 0; mFile >= 0 && flock(mFile, LOCK_EX | LOCK_NB) != 0; ++tries) {
        // Only a lock held elsewhere is worth waiting for; another error gives up at once. Tries 0
        // to 299 each sleep 10 ms, and the attempt after them ends the wait.
        if (errno != EWOULDBLOCK || tries == 300) {  // 3 s: read without it
            close(mFile);
            mFile = -1;
            return;
        }
        usleep(10000);
    }
}

Lv2BundleReadLock::~Lv2BundleReadLock() {
    // The file itself stays in the folder. If it were removed, one process could hold the lock on
    // the old file while another locks a new one of the same name.
    if (mFile >= 0) close(mFile);  // and the lock with it
}

Lv2World::Lv2World(const std::string& bundle) : mWorld(lilv_world_new()) {
    // A dynamic manifest is code that lilv would run as it reads the bundle.
    LilvNode* off = lilv_new_bool(mWorld, false);
    lilv_world_set_option(mWorld, LILV_OPTION_DYN_MANIFEST, off);
    lilv_node_free(off);
    // lilv takes a bundle's URI with a slash at its end, as its relative URIs resolve against it.
    // An empty bundle name stays empty and gives a world with nothing loaded.
    const std::string folder = bundle.empty() || bundle.back() == '/' ? bundle : bundle + "/";
    if (!folder.empty()) {
        LilvNode* uri = lilv_new_file_uri(mWorld, nullptr, folder.c_str());
        // Must come after the option above is set, since loading is when lilv acts on it.
        if (uri) lilv_world_load_bundle(mWorld, uri);
        lilv_node_free(uri);
    }
}

Lv2World::~Lv2World() {
    // Nodes belong to the world they were made in, so they go before it.
    for (auto& [uri, node] : mNodes) lilv_node_free(node);
    lilv_world_free(mWorld);
}

// Makes each URI's node once and keeps it until the world ends; callers borrow it and must not
// free it. No lock is taken here: lv2DescribeBundle holds the world's mutex around its use of the
// cache.
const LilvNode* Lv2World::node(const char* uri) {
    auto it = mNodes.find(uri);
    if (it == mNodes.end()) it = mNodes.emplace(uri, lilv_new_uri(mWorld, uri)).first;
    return it->second;
}

// Checks the indexes in the bundle's data without building lilv's port table. With n ports, n
// different indexes that all lie below n can only be 0 to n - 1. For three ports, 0, 1, 3 fails
// because 3 is not below 3, and 0, 1, 1 fails on the index already taken. No ports at all is no
// problem here; describe refuses that later for want of audio ports.
std::string lv2PortProblem(LilvWorld* world, const LilvPlugin* p, uint32_t* count) {
    LilvNode* portPredicate = lilv_new_uri(world, LV2_CORE__port);
    LilvNode* indexPredicate = lilv_new_uri(world, LV2_CORE__index);
    LilvNodes* ports = lilv_plugin_get_value(p, portPredicate);
    const size_t n = ports ? lilv_nodes_size(ports) : 0;
    std::string why;
    if (n > kMaxLv2Ports) why = "it has more than " + std::to_string(kMaxLv2Ports) + " ports";
    // Stays empty when there are too many ports, so the bundle's own count does not decide how
    // much is allocated.
    std::vector<bool> taken(why.empty() ? n : 0, false);
    if (why.empty()) {
        LILV_FOREACH (nodes, i, ports) {
            LilvNodes* indexes = lilv_world_find_nodes(world, lilv_nodes_get(ports, i), indexPredicate, nullptr);
            // A port with no index or with several gives null here, then -1 below, and is refused.
            const LilvNode* index = indexes && lilv_nodes_size(indexes) == 1 ? lilv_nodes_get_first(indexes) : nullptr;
            // Parsed from the text as a long long: an index of 4294967296 keeps its value and
            // fails the range check, where a 32-bit integer could not hold it.
            const long long value = index && lilv_node_is_int(index) ? std::atoll(lilv_node_as_string(index)) : -1;
            lilv_nodes_free(indexes);
            if (value < 0 || value >= (long long)n || taken[size_t(value)]) {
                why = "its port indexes are not 0 to " + std::to_string(n == 0 ? 0 : n - 1);
                break;
            }
            taken[size_t(value)] = true;
        }
    }
    lilv_nodes_free(ports);
    lilv_node_free(indexPredicate);
    lilv_node_free(portPredicate);
    *count = uint32_t(std::min<size_t>(n, kMaxLv2Ports));
    return why;
}

// Empty when the plug-in names no library or its URI is no file URI. The parsed path is lilv's
// allocation, hence lilv_free.
std::string lv2LibraryPath(const LilvPlugin* plugin) {
    const LilvNode* library = lilv_plugin_get_library_uri(plugin);
    char* path = library ? lilv_file_uri_parse(lilv_node_as_uri(library), nullptr) : nullptr;
    std::string text = path ? path : "";
    lilv_free(path);
    return text;
}

namespace {

// A unit that is missing, not a URI or not in the table becomes Generic, which describe takes as
// the cue to look for a symbol to show instead.
UInt32 unitOf(const LilvNode* unit) {
    if (unit == nullptr || !lilv_node_is_uri(unit)) return kAudioUnitParameterUnit_Generic;
    static const std::pair<const char*, UInt32> units[] = {
        {LV2_UNITS__db, kAudioUnitParameterUnit_Decibels}, {LV2_UNITS__pc, kAudioUnitParameterUnit_Percent},
        {LV2_UNITS__hz, kAudioUnitParameterUnit_Hertz},    {LV2_UNITS__s, kAudioUnitParameterUnit_Seconds},
        {LV2_UNITS__ms, kAudioUnitParameterUnit_Milliseconds}, {LV2_UNITS__cent, kAudioUnitParameterUnit_Cents},
        {LV2_UNITS__semitone12TET, kAudioUnitParameterUnit_RelativeSemiTones},
        {LV2_UNITS__bpm, kAudioUnitParameterUnit_BPM}, {LV2_UNITS__degree, kAudioUnitParameterUnit_Degrees},
        {LV2_UNITS__oct, kAudioUnitParameterUnit_Octaves}, {LV2_UNITS__frame, kAudioUnitParameterUnit_SampleFrames},
        {LV2_UNITS__midiNote, kAudioUnitParameterUnit_MIDINoteNumber}, {LV2_UNITS__beat, kAudioUnitParameterUnit_Beats},
        {LV2_UNITS__m, kAudioUnitParameterUnit_Meters}};
    for (const auto& [uri, value] : units)
        if (std::string(lilv_node_as_uri(unit)) == uri) return value;
    return kAudioUnitParameterUnit_Generic;
}

// Takes ownership: the node is freed whether or not it holds text, and null gives an empty string.
// Pass only nodes that lilv returns as new, not those borrowed from a collection or from
// Lv2World::node.
std::string text(LilvNode* node) {
    std::string s = node && (lilv_node_is_string(node) || lilv_node_is_literal(node)) ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return s;
}

// The symbol the units vocabulary gives a unit the plug-in's bundle does not describe: its own
// description, read once from the units bundle of the LV2 folders (or the system's).
std::string vocabularySymbol(const LilvNode* unit) {
    // The world is made at the first call and kept for the life of the process. The mutex covers
    // the lookups too, as every caller shares that world. If no folder has the vocabulary, the
    // world stays empty and later calls find no symbol without searching the folders again.
    static std::mutex mutex;
    static LilvWorld* vocabulary = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (vocabulary == nullptr) {
        vocabulary = lilv_world_new();
        // The vocabulary is no plug-in: the system's copy serves also where the plug-in folders
        // are set otherwise.
        std::vector<std::string> folders;
        // Folders are tried in order, LV2_PATH first, then the home folder, then the system's.
        // Entries that are not absolute are dropped: "/a:~/b:/c" gives /a and /c.
        if (const char* path = std::getenv("LV2_PATH")) {
            std::stringstream list(path);
            for (std::string folder; std::getline(list, folder, ':');)
                if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        }
        if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.lv2");
        folders.insert(folders.end(), {"/usr/local/lib/lv2", "/usr/lib/lv2"});
        for (const auto& folder : folders) {
            const std::string bundle = folder + "/units.lv2/";
            std::error_code ec;
            if (!fs::is_regular_file(bundle + "manifest.ttl", ec)) continue;
            LilvNode* uri = lilv_new_file_uri(vocabulary, nullptr, bundle.c_str());
            if (uri) lilv_world_load_bundle(vocabulary, uri);
            lilv_node_free(uri);
            // The first folder with a manifest wins, so copies further down the list are not mixed
            // in.
            break;
        }
        // Only the vocabulary's own file: its manifest lists it as an extension's data, not a plug-in.
        lilv_world_load_specifications(vocabulary);
    }
    // A node is tied to its world, so the unit's URI is made anew in this one before it can be
    // looked up.
    LilvNode* same = lilv_new_uri(vocabulary, lilv_node_as_uri(unit));
    LilvNode* predicate = lilv_new_uri(vocabulary, LV2_UNITS__symbol);
    std::string symbol = text(lilv_world_get(vocabulary, same, predicate, nullptr));
    lilv_node_free(predicate);
    lilv_node_free(same);
    return symbol;
}

// How an editor shows the control: its scale, whether it is a list, its labelled values (at most
// kMaxLv2ScalePoints, the first label of a value kept).
void describeControl(Lv2World& w, const LilvPlugin* p, const LilvPort* port, Lv2Port& d) {
    // Needs the port's minValue and maxValue already set, since labelled values outside them are
    // dropped below.
    d.logarithmic = lilv_port_has_property(p, port, w.node(LV2_PORT_PROPS__logarithmic));
    d.enumeration = lilv_port_has_property(p, port, w.node(LV2_CORE__enumeration));
    LilvScalePoints* points = lilv_port_get_scale_points(p, port);
    LILV_FOREACH (scale_points, i, points) {
        // Counts the points kept so far, so skipped ones use up none of the limit.
        if (d.scalePoints.size() >= kMaxLv2ScalePoints) break;
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const LilvNode* value = lilv_scale_point_get_value(point);
        const LilvNode* label = lilv_scale_point_get_label(point);
        if (!value || !label || !(lilv_node_is_float(value) || lilv_node_is_int(value)) || !lilv_node_is_string(label) ||
            std::string(lilv_node_as_string(label)).find_first_not_of(" \t") == std::string::npos)
            continue;  // a blank label names nothing: the value shows as its number
        const float v = lilv_node_as_float(value);
        // With a range of 0 to 3, a point at 5 is dropped: the control could not reach it.
        if (!std::isfinite(v) || v < d.minValue || v > d.maxValue) continue;
        d.scalePoints.emplace_back(v, std::string(lilv_node_as_string(label)).substr(0, kMaxLv2LabelLength));
    }
    lilv_scale_points_free(points);
    // unique removes only neighbours, so equal values must be brought together first, and the
    // stable sort keeps them in the order read. (1, B), (0, A), (1, C) becomes (0, A), (1, B), (1,
    // C), and C is then erased.
    std::stable_sort(d.scalePoints.begin(), d.scalePoints.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    d.scalePoints.erase(std::unique(d.scalePoints.begin(), d.scalePoints.end(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; }),
                        d.scalePoints.end());
}

// Why the plug-in cannot be hosted as an effect; empty when it can. Fills its ports. *broken
// tells a faulty bundle from a plug-in that is no effect of this host's kind.
std::string describe(bool* broken, Lv2World& w, const LilvPlugin* p, Lv2Description& out) {
    // The features a plug-in may require and still be listed; one that requires any other is
    // refused below.
    static const std::set<std::string> provided = {
        LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
        LV2_WORKER__schedule, LV2_CORE__isLive, LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable};
    *broken = true;
    // Before lilv reads the ports: it sizes its port table by the largest index.
    uint32_t count = 0;
    // *broken is already true here, so each return up to the library check reports a faulty
    // bundle; from there on, a return means a plug-in of another kind unless the flag is raised
    // again.
    if (std::string why = lv2PortProblem(w.world(), p, &count); !why.empty()) return why;
    if (!lilv_plugin_verify(p)) return "its description is incomplete";
    const std::string library = lv2LibraryPath(p);
    std::error_code ec;
    if (library.empty() || !fs::is_regular_file(library, ec)) return "its library is missing";
    *broken = false;
    LilvNodes* required = lilv_plugin_get_required_features(p);
    std::string missing;
    LILV_FOREACH (nodes, i, required) {
        const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        // The loop does not stop at the first, so the reason names the last one not provided.
        if (!provided.count(uri)) missing = uri;
    }
    lilv_nodes_free(required);
    if (!missing.empty()) return "it requires the feature " + missing;
    LilvNodes* types = lilv_plugin_get_value(p, w.node("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
    const bool instrument = types && lilv_nodes_contains(types, w.node(LV2_CORE__InstrumentPlugin));
    lilv_nodes_free(types);
    if (instrument) return "an instrument";

    // The arrays below hold count entries and lilv writes one for each port it knows, so a
    // differing number would write past their end.
    if (lilv_plugin_get_num_ports(p) != count) {
        *broken = true;
        return "its ports cannot be read";
    }
    std::vector<float> mins(count), maxs(count), defs(count);
    // lilv gives NaN for a value the bundle leaves out, which the finite helper below replaces.
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        const LilvNode* symbol = port ? lilv_port_get_symbol(p, port) : nullptr;
        if (symbol == nullptr) {
            *broken = true;
            return "port " + std::to_string(i) + " has no symbol";
        }
        const bool input = lilv_port_is_a(p, port, w.node(LV2_CORE__InputPort));
        const bool output = lilv_port_is_a(p, port, w.node(LV2_CORE__OutputPort));
        Lv2Port d;
        d.index = i;
        d.symbol = lilv_node_as_string(symbol);
        d.name = text(lilv_port_get_name(p, port));
        // From here on the name is not empty, whatever the bundle leaves out; the symbol is
        // required above.
        if (d.name.empty()) d.name = d.symbol;
        if (lilv_port_is_a(p, port, w.node(LV2_CORE__AudioPort)) && (input || output)) {
            d.kind = input ? Lv2Port::AudioIn : Lv2Port::AudioOut;
            (input ? out.audioIns : out.audioOuts) += 1;
        } else if (lilv_port_is_a(p, port, w.node(LV2_CORE__ControlPort)) && (input || output)) {
            d.kind = input ? Lv2Port::ControlIn : Lv2Port::ControlOut;
            auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
            // Bounds are set in this order because each leans on the one before. With nothing
            // given, the result is 0 to 1 with default 0. A minimum of 5 without a maximum would
            // fall back to 1, so the maximum is raised to 5; clamp needs its bounds in order.
            d.minValue = finite(mins[i], 0.0f);
            d.maxValue = std::max(d.minValue, finite(maxs[i], 1.0f));
            d.defaultValue = std::clamp(finite(defs[i], d.minValue), d.minValue, d.maxValue);
            // Toggled wins over integer and enumeration, and both win over a declared unit: an
            // integer port in Hz is Indexed and gets no unit symbol.
            if (lilv_port_has_property(p, port, w.node(LV2_CORE__toggled)))
                d.unit = kAudioUnitParameterUnit_Boolean;
            else if (lilv_port_has_property(p, port, w.node(LV2_CORE__integer)) ||
                     lilv_port_has_property(p, port, w.node(LV2_CORE__enumeration)))
                d.unit = kAudioUnitParameterUnit_Indexed;
            else {
                // unit is borrowed from this collection, so the collection is freed only after the
                // symbol lookups.
                LilvNodes* units = lilv_port_get_value(p, port, w.node(LV2_UNITS__unit));
                const LilvNode* unit = units ? lilv_nodes_get_first(units) : nullptr;
                d.unit = unitOf(unit);
                if (d.unit == kAudioUnitParameterUnit_Generic && unit) {
                    // The plug-in's own description of the unit comes first; the shared vocabulary
                    // is asked only when that gives no symbol.
                    d.unitSymbol = text(lilv_world_get(w.world(), unit, w.node(LV2_UNITS__symbol), nullptr));
                    if (d.unitSymbol.empty()) d.unitSymbol = vocabularySymbol(unit);
                    d.unitSymbol = d.unitSymbol.substr(0, kMaxLv2UnitSymbolLength);
                }
                lilv_nodes_free(units);
            }
            describeControl(w, p, port, d);
            d.sampleRate = lilv_port_has_property(p, port, w.node(LV2_CORE__sampleRate));
            LilvNodes* designation = lilv_port_get_value(p, port, w.node(LV2_CORE__designation));
            // Only an input counts as the enabled port; an output with the same designation stays
            // an ordinary control.
            d.enabled = input && designation && lilv_nodes_contains(designation, w.node(LV2_CORE__enabled));
            lilv_nodes_free(designation);
        } else if (lilv_port_is_a(p, port, w.node(LV2_ATOM__AtomPort)) && (input || output)) {
            d.kind = input ? Lv2Port::AtomIn : Lv2Port::AtomOut;
            LilvNodes* sizes = lilv_port_get_value(p, port, w.node(LV2_RESIZE_PORT__minimumSize));
            const LilvNode* size = sizes ? lilv_nodes_get_first(sizes) : nullptr;
            // A size that is absent, zero or negative leaves the field at its default, and a
            // larger one is capped at kMaxLv2AtomBufferBytes.
            if (size && lilv_node_is_int(size) && lilv_node_as_int(size) > 0)
                d.minimumSize = uint32_t(std::min<long long>(lilv_node_as_int(size), kMaxLv2AtomBufferBytes));
            lilv_nodes_free(sizes);
        } else {
            // Reached by ports of other types and by ports that are neither input nor output. One
            // of these refuses the whole plug-in unless the port may stay unconnected.
            if (!lilv_port_has_property(p, port, w.node(LV2_CORE__connectionOptional)))
                return "port \"" + d.symbol + "\" is of a kind this host does not feed";
            d.kind = output ? Lv2Port::AtomOut : Lv2Port::AtomIn;  // left unconnected
            // Such a port shares its kind with real atom ports, so the empty symbol is what tells
            // them apart in the listing.
            d.symbol.clear();
        }
        // One entry for each index, even for unconnected ports, so that a port's position in the
        // list equals its index.
        out.ports.push_back(d);
    }
    if (out.audioIns == 0 || out.audioOuts == 0) return "no audio input or output";
    if (out.audioIns > kMaxHostedChannels || out.audioOuts > kMaxHostedChannels) return "too many audio ports";
    // Asks only what the bundle's data lists; the library is not opened to see whether it really
    // offers the interface.
    out.worker = lilv_plugin_has_extension_data(p, w.node(LV2_WORKER__interface));
    out.state = lilv_plugin_has_extension_data(p, w.node(LV2_STATE__interface));
    // The index is checked against the port count as well, so a latencyPort other than -1 can be
    // used to index the ports.
    out.latencyPort = lilv_plugin_has_latency(p) ? int(lilv_plugin_get_latency_port_index(p)) : -1;
    if (out.latencyPort >= int(count)) out.latencyPort = -1;
    return {};
}

// A field of the listing: one line, no tabs.
std::string field(std::string s) {
    // Text from a bundle may hold these characters, and one tab would shift every column after it.
    for (auto& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// The shortest text that reads back as the same float, whatever the locale: 0.1f gives "0.1", with
// a point even where the locale writes a comma. to_chars adds no terminator, so the string is
// built from its end pointer.
std::string number(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string lv2DescribeBundle(const std::string& bundle) {
    std::ostringstream out;
    // Declared before the world, so it is taken before the first file is read and released only
    // after the world is gone. lilv reads a plug-in's data files when they are first needed, so
    // the lock has to last through the loop.
    const Lv2BundleReadLock alone(bundle);
    Lv2World world(bundle);
    std::lock_guard<std::mutex> lock(world.mutex());
    const LilvPlugins* all = lilv_world_get_all_plugins(world.world());
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
        Lv2Description plugIn;
        bool broken = false;
        const std::string why = describe(&broken, world, p, plugIn);
        if (!why.empty()) {
            // "skipped" marks a faulty bundle, "other" a plug-in this host does not take as an
            // effect. Neither is followed by port lines, even if describe had already filled some
            // ports.
            out << (broken ? "skipped" : "other") << '\t' << field(uri) << '\t' << field(why) << '\n';
            continue;
        }
        std::string maker = text(lilv_plugin_get_author_name(p));
        if (maker.empty()) {
            LilvNode* project = lilv_plugin_get_project(p);
            // Without an author's name, the name of the project the plug-in belongs to stands in;
            // with neither, the column is empty.
            if (project) maker = text(lilv_world_get(world.world(), project, world.node(LILV_NS_DOAP "name"), nullptr));
            lilv_node_free(project);
        }
        std::string name = text(lilv_plugin_get_name(p));
        LilvNodes* minor = lilv_plugin_get_value(p, world.node(LV2_CORE__minorVersion));
        LilvNodes* micro = lilv_plugin_get_value(p, world.node(LV2_CORE__microVersion));
        auto version = [](LilvNodes* n) {
            return n && lilv_node_is_int(lilv_nodes_get_first(n)) ? UInt32(lilv_node_as_int(lilv_nodes_get_first(n))) : 0u;
        };
        // Minor version in the upper 16 bits, micro in the lower: 2 and 4 give 2 * 65536 + 4 =
        // 131076. The masks keep a large micro version from spilling into the minor one, and a
        // missing version counts as 0.
        const UInt32 packed = (version(minor) & 0xffff) << 16 | (version(micro) & 0xffff);
        lilv_nodes_free(minor);
        lilv_nodes_free(micro);
        // Columns are told apart by position alone, so a change to their order or number changes
        // the format for whatever reads it. The last column gives the number of port lines that
        // follow.
        out << "plugin\t" << field(uri) << '\t' << field(name) << '\t' << field(maker) << '\t' << packed << '\t'
            << plugIn.worker << '\t' << plugIn.state << '\t' << plugIn.latencyPort << '\t' << plugIn.ports.size() << '\n';
        for (const auto& d : plugIn.ports) {
            // The kind is written as its enum number, so reordering Lv2Port's kinds would change
            // the meaning of a listing.
            out << "port\t" << d.index << '\t' << int(d.kind) << '\t' << field(d.symbol) << '\t' << field(d.name) << '\t'
                << number(d.minValue) << '\t' << number(d.maxValue) << '\t' << number(d.defaultValue) << '\t' << d.unit
                << '\t' << d.enabled << '\t' << d.logarithmic << '\t' << d.enumeration << '\t' << field(d.unitSymbol)
                << '\t' << d.sampleRate << '\t' << d.minimumSize << '\t' << d.scalePoints.size();
            // The scale points come last because their number varies; the count before them says
            // how many pairs to read. A switch with two labels ends in 2, 0, Off, 1, On.
            for (const auto& [value, label] : d.scalePoints) out << '\t' << number(value) << '\t' << field(label);
            out << '\n';
        }
    }
    return out.str();
}

}  // namespace AudioToolboxInternal
