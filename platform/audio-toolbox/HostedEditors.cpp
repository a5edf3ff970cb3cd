/*
 * Keeps one registry, behind one mutex, that ties each open editor's id to the link that carries
 * its requests and the handlers that hear its answers. Requests find the link under the lock and
 * call open, resize or close after releasing it; answers copy the handler the same way, so a
 * handler may call back in here without deadlock. Only serves and hasEditor run with the lock
 * held, so a link must not call these functions from them. An entry ends with the first of a close
 * request, the link's closed report or the link's removal.
 */
#include "audio-toolbox/HostedEditors.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace AudioEffectEditors {

namespace {

struct Open {
    Link* link;
    Handlers handlers;
};

struct Registry {
    std::mutex mutex;
    std::vector<Link*> links;
    std::map<EditorId, Open> editors;
    EditorId next = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

Link* linkFor(Registry& r, AudioUnit unit) {
    // Links are asked in the order they were added, so the first wins when two serve the same
    // unit.
    for (Link* link : r.links)
        if (link->serves(unit)) return link;
    return nullptr;
}

// A copy of one handler, taken under the lock and called outside it.
template <typename Member>
auto handlerOf(EditorId editor, Member member) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.editors.find(editor);
    using Handler = std::remove_reference_t<decltype(std::declval<Handlers&>().*member)>;
    // An id that is no longer open gives an empty handler, which callers test for, so late answers
    // are dropped.
    return found == r.editors.end() ? Handler() : Handler(found->second.handlers.*member);
}

}  // namespace

bool hasHostedEditor(AudioUnit unit) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Link* link = unit ? linkFor(r, unit) : nullptr;
    return link && link->hasEditor(unit);
}

EditorId openHostedEditor(AudioUnit unit, uint64_t x11Window, Handlers handlers) {
    Registry& r = registry();
    Link* link = nullptr;
    EditorId id = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        link = unit && x11Window ? linkFor(r, unit) : nullptr;
        if (link == nullptr) return 0;
        id = r.next++;
        // After id 4294967295 the counter wraps to 0, which means no editor, so it goes on at 1.
        if (r.next == 0) r.next = 1;
        // Entered before the link is asked: an answer on its thread may come before open returns
        // and must find the handlers.
        r.editors[id] = Open{link, std::move(handlers)};
    }
    link->open(unit, id, x11Window);
    return id;
}

void resizeHostedEditor(EditorId editor, Size size) {
    Registry& r = registry();
    Link* link = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.editors.find(editor);
        if (found != r.editors.end()) link = found->second.link;
    }
    if (link) link->resize(editor, size);
}

void closeHostedEditor(EditorId editor) {
    Registry& r = registry();
    Link* link = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.editors.find(editor);
        if (found == r.editors.end()) return;
        link = found->second.link;
        // Erased before the link hears of it, so its later closed report finds no entry and calls
        // nothing.
        r.editors.erase(found);
    }
    link->close(editor);
}

void addLink(Link* link) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (std::find(r.links.begin(), r.links.end(), link) == r.links.end()) r.links.push_back(link);
}

void removeLink(Link* link) {
    Registry& r = registry();
    std::vector<std::function<void()>> ended;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.links.erase(std::remove(r.links.begin(), r.links.end(), link), r.links.end());
        for (auto it = r.editors.begin(); it != r.editors.end();) {
            if (it->second.link != link) {
                ++it;
                continue;
            }
            // Collected here and called once the lock is released, since a closed handler may open
            // another editor.
            if (it->second.handlers.closed) ended.push_back(it->second.handlers.closed);
            it = r.editors.erase(it);
        }
    }
    for (auto& closed : ended) closed();
}

void editorOpened(EditorId editor, Size size, bool resizable) {
    if (auto opened = handlerOf(editor, &Handlers::opened)) opened(size, resizable);
}

void editorResized(EditorId editor, Size size) {
    if (auto resized = handlerOf(editor, &Handlers::resized)) resized(size);
}

void editorClosed(EditorId editor) {
    std::function<void()> closed;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.editors.find(editor);
        if (found == r.editors.end()) return;
        closed = found->second.handlers.closed;
        // With the entry gone, a second report or removeLink cannot call closed again.
        r.editors.erase(found);
    }
    if (closed) closed();
}

}  // namespace AudioEffectEditors
