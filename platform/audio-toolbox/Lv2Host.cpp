#include "audio-toolbox/Lv2Host.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/LV2EffectUnit.h"
#include "stand-in-log/StandInLog.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

STANDIN_LOG_MODULE("AudioToolboxLV2");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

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
    return mIds.find(mUris[id - 1])->first.c_str();
}

Lv2World::Lv2World(const std::vector<std::string>& folders) : mWorld(lilv_world_new()) {
    std::string path;
    for (const auto& f : folders) path += (path.empty() ? "" : ":") + f;
    LilvNode* option = lilv_new_string(mWorld, path.c_str());
    lilv_world_set_option(mWorld, LILV_OPTION_LV2_PATH, option);
    lilv_node_free(option);
    if (!folders.empty()) lilv_world_load_all(mWorld);
}

Lv2World::~Lv2World() {
    for (auto& [uri, node] : mNodes) lilv_node_free(node);
    lilv_world_free(mWorld);
}

const LilvNode* Lv2World::node(const char* uri) {
    auto it = mNodes.find(uri);
    if (it == mNodes.end()) it = mNodes.emplace(uri, lilv_new_uri(mWorld, uri)).first;
    return it->second;
}

AudioUnitBase* Lv2PlugIn::instantiate(Component* component, OSStatus* status) const {
    return LV2EffectUnit::create(component, *this, status);
}

std::vector<std::string> lv2Folders() {
    return plugInFolders("LV2_PATH", ".lv2", {"/usr/local/lib/lv2", "/usr/lib/lv2"});
}

namespace {

UInt32 unitOf(const LilvNode* unit) {
    if (unit == nullptr || !lilv_node_is_uri(unit)) return kAudioUnitParameterUnit_Generic;
    static const std::pair<const char*, UInt32> units[] = {
        {LV2_UNITS__db, kAudioUnitParameterUnit_Decibels}, {LV2_UNITS__pc, kAudioUnitParameterUnit_Percent},
        {LV2_UNITS__hz, kAudioUnitParameterUnit_Hertz},    {LV2_UNITS__s, kAudioUnitParameterUnit_Seconds},
        {LV2_UNITS__ms, kAudioUnitParameterUnit_Milliseconds}, {LV2_UNITS__cent, kAudioUnitParameterUnit_Cents},
        {LV2_UNITS__semitone12TET, kAudioUnitParameterUnit_RelativeSemiTones},
        {LV2_UNITS__bpm, kAudioUnitParameterUnit_BPM}};
    for (const auto& [uri, value] : units)
        if (std::string(lilv_node_as_uri(unit)) == uri) return value;
    return kAudioUnitParameterUnit_Generic;
}

std::string text(LilvNode* node) {
    std::string s = node && (lilv_node_is_string(node) || lilv_node_is_literal(node)) ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return s;
}

// Why the plug-in cannot be hosted as an effect; empty when it can. Fills its ports. *broken
// tells a faulty bundle from a plug-in that is no effect of this host's kind.
std::string describe(bool* broken, Lv2World& w, const LilvPlugin* p, Lv2PlugIn& out) {
    static const std::set<std::string> provided = {
        LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
        LV2_WORKER__schedule, LV2_CORE__isLive, LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable};
    *broken = true;
    if (!lilv_plugin_verify(p)) return "its description is incomplete";
    const LilvNode* library = lilv_plugin_get_library_uri(p);
    char* path = library ? lilv_file_uri_parse(lilv_node_as_uri(library), nullptr) : nullptr;
    std::error_code ec;
    const bool present = path && fs::is_regular_file(path, ec);
    lilv_free(path);
    if (!present) return "its library is missing";
    *broken = false;
    LilvNodes* required = lilv_plugin_get_required_features(p);
    std::string missing;
    LILV_FOREACH (nodes, i, required) {
        const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        if (!provided.count(uri)) missing = uri;
    }
    lilv_nodes_free(required);
    if (!missing.empty()) return "it requires the feature " + missing;
    const LilvPluginClass* cls = lilv_plugin_get_class(p);
    if (lilv_node_equals(lilv_plugin_class_get_uri(cls), w.node(LV2_CORE__InstrumentPlugin))) return "an instrument";

    const uint32_t count = lilv_plugin_get_num_ports(p);
    std::vector<float> mins(count), maxs(count), defs(count);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        const bool input = lilv_port_is_a(p, port, w.node(LV2_CORE__InputPort));
        const bool output = lilv_port_is_a(p, port, w.node(LV2_CORE__OutputPort));
        Lv2Port d;
        d.index = i;
        d.symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
        d.name = text(lilv_port_get_name(p, port));
        if (d.name.empty()) d.name = d.symbol;
        if (lilv_port_is_a(p, port, w.node(LV2_CORE__AudioPort)) && (input || output)) {
            d.kind = input ? Lv2Port::AudioIn : Lv2Port::AudioOut;
            (input ? out.audioIns : out.audioOuts) += 1;
        } else if (lilv_port_is_a(p, port, w.node(LV2_CORE__ControlPort)) && (input || output)) {
            d.kind = input ? Lv2Port::ControlIn : Lv2Port::ControlOut;
            auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
            d.minValue = finite(mins[i], 0.0f);
            d.maxValue = std::max(d.minValue, finite(maxs[i], 1.0f));
            d.defaultValue = std::clamp(finite(defs[i], d.minValue), d.minValue, d.maxValue);
            if (lilv_port_has_property(p, port, w.node(LV2_CORE__toggled)))
                d.unit = kAudioUnitParameterUnit_Boolean;
            else if (lilv_port_has_property(p, port, w.node(LV2_CORE__integer)) ||
                     lilv_port_has_property(p, port, w.node(LV2_CORE__enumeration)))
                d.unit = kAudioUnitParameterUnit_Indexed;
            else {
                LilvNodes* units = lilv_port_get_value(p, port, w.node(LV2_UNITS__unit));
                d.unit = unitOf(units ? lilv_nodes_get_first(units) : nullptr);
                lilv_nodes_free(units);
            }
            LilvNodes* designation = lilv_port_get_value(p, port, w.node(LV2_CORE__designation));
            d.enabled = input && designation && lilv_nodes_contains(designation, w.node(LV2_CORE__enabled));
            lilv_nodes_free(designation);
        } else if (lilv_port_is_a(p, port, w.node(LV2_ATOM__AtomPort)) && (input || output)) {
            d.kind = input ? Lv2Port::AtomIn : Lv2Port::AtomOut;
        } else {
            if (!lilv_port_has_property(p, port, w.node(LV2_CORE__connectionOptional)))
                return "port \"" + d.symbol + "\" is of a kind this host does not feed";
            d.kind = output ? Lv2Port::AtomOut : Lv2Port::AtomIn;  // left unconnected
            d.symbol.clear();
        }
        out.ports.push_back(d);
    }
    if (out.audioIns == 0 || out.audioOuts == 0) return "no audio input or output";
    if (out.audioIns > kMaxHostedChannels || out.audioOuts > kMaxHostedChannels) return "too many audio ports";
    out.worker = lilv_plugin_has_extension_data(p, w.node(LV2_WORKER__interface));
    out.state = lilv_plugin_has_extension_data(p, w.node(LV2_STATE__interface));
    out.latencyPort = lilv_plugin_has_latency(p) ? int(lilv_plugin_get_latency_port_index(p)) : -1;
    return {};
}

}  // namespace

std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> scanLv2(const std::vector<std::string>& folders) {
    std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> found;
    auto world = std::make_shared<Lv2World>(folders);
    std::lock_guard<std::mutex> lock(world->mutex());
    const LilvPlugins* all = lilv_world_get_all_plugins(world->world());
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)), nullptr);
        auto plugIn = std::make_shared<Lv2PlugIn>();
        plugIn->bundle = bundle ? bundle : "";
        lilv_free(bundle);
        bool broken = false;
        const std::string why = describe(&broken, *world, p, *plugIn);
        if (broken) {
            STANDIN_WRN("LV2 plug-in %s (%s) is skipped: %s", uri.c_str(), plugIn->bundle.c_str(), why.c_str());
            continue;
        }
        if (!why.empty()) {
            STANDIN_DBG("LV2 plug-in %s is not hosted: %s", uri.c_str(), why.c_str());
            continue;
        }
        plugIn->world = world;
        plugIn->plugin = p;
        plugIn->key = uri;
        std::string maker = text(lilv_plugin_get_author_name(p));
        if (maker.empty()) {
            LilvNode* project = lilv_plugin_get_project(p);
            if (project) maker = text(lilv_world_get(world->world(), project, world->node(LILV_NS_DOAP "name"), nullptr));
            lilv_node_free(project);
        }
        if (maker.empty()) maker = "LV2";
        std::string name = text(lilv_plugin_get_name(p));
        if (name.empty()) name = uri;
        plugIn->name = hostedRegistryName(maker, name);
        LilvNodes* minor = lilv_plugin_get_value(p, world->node(LV2_CORE__minorVersion));
        LilvNodes* micro = lilv_plugin_get_value(p, world->node(LV2_CORE__microVersion));
        auto number = [](LilvNodes* n) {
            return n && lilv_node_is_int(lilv_nodes_get_first(n)) ? UInt32(lilv_node_as_int(lilv_nodes_get_first(n))) : 0u;
        };
        plugIn->version = (number(minor) & 0xffff) << 16 | (number(micro) & 0xffff);
        lilv_nodes_free(minor);
        lilv_nodes_free(micro);
        found.emplace_back(std::move(plugIn), maker);
    }
    return found;
}

}  // namespace AudioToolboxInternal
