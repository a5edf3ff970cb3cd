// tessaro-capture-guard: puts back the links a muting capture took away. Its standard input
// carries one line per link, "+ outputPort outputSerial inputPort inputSerial" for a link taken
// and "- ..." for one that no longer counts; when the input ends (the capture closed it, or its
// process died), it links every pair still recorded again, as a link of the daemon that outlives
// this process, where both ports are still the ones named (serials are never reused) and are not
// linked already. An output port may have several: a port on two sinks, a mono port on both
// sides. It ends once that is done, or after a while when the daemon does not answer.
#include <pipewire/pipewire.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

// outPort, outSerial, inPort, inSerial
using Wanted = std::tuple<uint32_t, uint64_t, uint32_t, uint64_t>;

// One input line; false for anything else.
bool parse(const std::string& line, char& sign, Wanted& w) {
    std::istringstream in(line);
    std::string s;
    uint64_t outPort = 0, outSerial = 0, inPort = 0, inSerial = 0;
    if (!(in >> s >> outPort >> outSerial >> inPort >> inSerial) || (s != "+" && s != "-")) return false;
    if (outPort >= SPA_ID_INVALID || inPort >= SPA_ID_INVALID) return false;
    sign = s[0];
    w = {uint32_t(outPort), outSerial, uint32_t(inPort), inSerial};
    return true;
}

struct Graph {
    std::map<uint32_t, uint64_t> serials;  // port id -> serial
    std::set<std::pair<uint32_t, uint32_t>> links;
    int done = -1;
    pw_main_loop* loop = nullptr;
};

uint64_t number(const char* text) {
    if (!text || *text < '0' || *text > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    return errno || *end ? 0 : v;
}

}  // namespace

int main() {
    std::set<Wanted> wanted;
    std::string line;
    while (std::getline(std::cin, line)) {
        char sign = 0;
        Wanted w;
        if (!parse(line, sign, w)) continue;
        if (sign == '+') wanted.insert(w);
        else wanted.erase(w);
    }
    if (wanted.empty()) return 0;
    // A guard that outlives its program ends even when the daemon never answers.
    alarm(10);

    pw_init(nullptr, nullptr);
    Graph graph;
    graph.loop = pw_main_loop_new(nullptr);
    pw_context* context = graph.loop ? pw_context_new(pw_main_loop_get_loop(graph.loop), nullptr, 0) : nullptr;
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "tessaro-capture-guard: no PipeWire daemon answers\n");
        return 1;
    }
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    spa_hook registryListener{}, coreListener{};
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
            auto* g = static_cast<Graph*>(data);
            if (strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
                g->serials[id] = number(spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL));
            } else if (strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
                g->links.insert({uint32_t(number(spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_PORT))),
                                 uint32_t(number(spa_dict_lookup(props, PW_KEY_LINK_INPUT_PORT)))});
            }
        };
        return e;
    }();
    pw_registry_add_listener(registry, &registryListener, &registryEvents, &graph);
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = [](void* data, uint32_t id, int seq) {
            auto* g = static_cast<Graph*>(data);
            if (id == PW_ID_CORE && seq == g->done) pw_main_loop_quit(g->loop);
        };
        e.error = [](void* data, uint32_t id, int, int, const char* message) {
            if (id == PW_ID_CORE) {
                std::fprintf(stderr, "tessaro-capture-guard: %s\n", message);
                pw_main_loop_quit(static_cast<Graph*>(data)->loop);
            }
        };
        return e;
    }();
    pw_core_add_listener(core, &coreListener, &coreEvents, &graph);
    graph.done = pw_core_sync(core, PW_ID_CORE, 0);
    pw_main_loop_run(graph.loop);

    std::vector<pw_proxy*> made;
    for (const auto& [outPort, outSerial, inPort, inSerial] : wanted) {
        auto out = graph.serials.find(outPort), in = graph.serials.find(inPort);
        if (out == graph.serials.end() || in == graph.serials.end() || out->second != outSerial || in->second != inSerial)
            continue;  // the program or the sink has gone
        if (graph.links.count({outPort, inPort})) continue;
        pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "true", nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outPort);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inPort);
        auto* proxy = pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0);
        pw_properties_free(props);
        if (proxy) made.push_back(static_cast<pw_proxy*>(proxy));
    }
    graph.done = pw_core_sync(core, PW_ID_CORE, 0);
    pw_main_loop_run(graph.loop);
    for (pw_proxy* proxy : made) pw_proxy_destroy(proxy);  // the links linger in the daemon
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(graph.loop);
    return 0;
}
