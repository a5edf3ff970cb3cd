/*
 * Checks the Turtle text of a plug-in's stored state before lilv gets it, and answers with the
 * reason for refusal or an empty string. lv2StateProblem first tests the raw text, then parses it
 * into a Model and looks up the preset, its plug-in, its ports and its state node. Values are
 * walked by valueIsBounded with one visit budget for the whole text.
 */
#include "audio-toolbox/Lv2StateCheck.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <serd/serd.h>
#include <sord/sord.h>

#include <cstring>
#include <vector>

namespace AudioToolboxInternal {

namespace {

constexpr size_t kMaxStateBytes = 16u << 20;
// Depth limits the recursion, visits the total work. Shared nodes are walked once per way to them:
// 17 levels of blank nodes, each named twice by the level above, would cost 131071 visits while
// staying shallow.
constexpr int kMaxValueDepth = 32;
constexpr size_t kMaxValueVisits = 100000;

const uint8_t* u(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Drops the libraries' messages; a syntax error shows only through Model::parsed.
SerdStatus quiet(void*, const SerdError*) { return SERD_SUCCESS; }

// The model lilv builds from the same text: the same prefixes, no base.
class Model {
public:
    // The two indexes serve the two kinds of lookup in find: by subject, and by object when the
    // subject is open. world is declared before model, so it exists when sord_new needs it.
    explicit Model(const std::string& text) : world(sord_world_new()), model(sord_new(world, SORD_SPO | SORD_OPS, false)) {
        sord_world_set_error_sink(world, &quiet, nullptr);
        SerdNode base = SERD_NODE_NULL;
        SerdEnv* env = serd_env_new(&base);
        for (const auto& [prefix, uri] :
             {std::pair{"atom", LV2_ATOM_PREFIX}, {"lv2", LV2_CORE_PREFIX}, {"pset", LV2_PRESETS_PREFIX},
              {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}, {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
              {"state", LV2_STATE_PREFIX}, {"xsd", "http://www.w3.org/2001/XMLSchema#"}})
            serd_env_set_prefix_from_strings(env, u(prefix), u(uri));
        SerdReader* reader = sord_new_reader(model, env, SERD_TURTLE, nullptr);
        serd_reader_set_error_sink(reader, &quiet, nullptr);
        parsed = serd_reader_read_string(reader, u(text.c_str())) == SERD_SUCCESS;
        serd_reader_free(reader);
        serd_env_free(env);
    }
    ~Model() {
        // Nodes and model belong to the world, so the world is freed last.
        for (SordNode* n : nodes) sord_node_free(world, n);
        sord_free(model);
        sord_world_free(world);
    }
    const SordNode* uri(const char* text) {
        // The Model keeps the node until its destructor, so callers must not free it.
        nodes.push_back(sord_new_uri(world, u(text)));
        return nodes.back();
    }
    // The objects of (s, p, *), or the subjects of (*, p, o) when s is null.
    std::vector<const SordNode*> find(const SordNode* s, const SordNode* p, const SordNode* o = nullptr) {
        std::vector<const SordNode*> found;
        SordIter* it = sord_search(model, s, p, o, nullptr);
        // sord_search gives a null iterator when nothing matches, which yields an empty list.
        for (; it && !sord_iter_end(it); sord_iter_next(it)) found.push_back(sord_iter_get_node(it, s ? SORD_OBJECT : SORD_SUBJECT));
        sord_iter_free(it);
        return found;
    }
    // A value lilv hands to sratom: its blank nodes must form no cycle and stay shallow.
    bool valueIsBounded(const SordNode* node, int depth, size_t& visits, std::vector<const SordNode*>& path) {
        if (++visits > kMaxValueVisits || depth > kMaxValueDepth) return false;
        if (sord_node_get_type(node) != SORD_BLANK) return true;
        // path holds the blank nodes from the start to here, so only a node that contains itself
        // is refused. One reached by two separate branches is fine.
        for (const SordNode* on : path)
            if (sord_node_equals(on, node)) return false;
        path.push_back(node);
        SordIter* it = sord_search(model, node, nullptr, nullptr, nullptr);
        bool ok = true;
        for (; ok && it && !sord_iter_end(it); sord_iter_next(it))
            ok = valueIsBounded(sord_iter_get_node(it, SORD_OBJECT), depth + 1, visits, path);
        sord_iter_free(it);
        path.pop_back();
        return ok;
    }

    SordWorld* world;
    SordModel* model;
    bool parsed = false;

private:
    std::vector<SordNode*> nodes;
};

}  // namespace

std::string lv2StateProblem(const std::string& text, const std::string& pluginUri) {
    if (text.empty()) return "the state is empty";
    if (text.size() > kMaxStateBytes) return "the state is larger than 16 MiB";
    // The parser stops at a zero byte, so text behind one would go unchecked.
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return "the state holds a zero byte";
    Model m(text);
    if (!m.parsed) return "the state is not Turtle";
    const SordNode* type = m.uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    const auto presets = m.find(nullptr, type, m.uri(LV2_PRESETS__Preset));
    if (presets.size() != 1) return presets.empty() ? "the state has no preset" : "the state has several presets";
    const SordNode* preset = presets[0];
    if (sord_node_get_type(preset) == SORD_LITERAL) return "the preset is a literal";
    const auto appliesTo = m.find(preset, m.uri(LV2_CORE__appliesTo));
    if (appliesTo.size() != 1 || sord_node_get_type(appliesTo[0]) != SORD_URI)
        return "the preset does not name one plug-in";
    if (pluginUri != reinterpret_cast<const char*>(sord_node_get_string(appliesTo[0])))
        return std::string("the preset is of another plug-in (") +
               reinterpret_cast<const char*>(sord_node_get_string(appliesTo[0])) + ")";
    size_t visits = 0;
    std::vector<const SordNode*> path;
    for (const SordNode* port : m.find(preset, m.uri(LV2_CORE__port))) {
        const auto symbols = m.find(port, m.uri(LV2_CORE__symbol));
        if (symbols.size() != 1 || sord_node_get_type(symbols[0]) != SORD_LITERAL) return "a port has no symbol";
        // lv2:default counts only where pset:value is absent. Two values for one port are refused,
        // as is none.
        auto values = m.find(port, m.uri(LV2_PRESETS__value));
        if (values.empty()) values = m.find(port, m.uri(LV2_CORE__default));
        if (values.size() != 1 || !m.valueIsBounded(values[0], 0, visits, path)) return "a port has no usable value";
    }
    const auto states = m.find(preset, m.uri(LV2_STATE__state));
    if (states.size() > 1) return "the preset has several states";
    // lilv reads every statement about the state node, whatever its kind.
    for (const SordNode* state : states)
        for (const SordNode* value : m.find(state, nullptr))
            if (!m.valueIsBounded(value, 1, visits, path)) return "the plug-in's state is cyclic or too deep";
    return {};
}

}  // namespace AudioToolboxInternal
