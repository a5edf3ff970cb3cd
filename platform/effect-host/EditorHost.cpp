/*
 * Keeps the open plug-in editors in a map under the program's ids, turns messages into calls on
 * them and answers through mSend. An editor that its plug-in ends is only noted in mEnded; idle()
 * later removes it and tells the program. Slot changes take the same closing path. The map and the
 * list have no lock, so all calls, the editors' callbacks included, belong on one thread.
 */
#include "effect-host/EditorHost.h"

#include "audio-toolbox/EffectEditorWire.h"

#include <algorithm>

using namespace AudioToolboxInternal;
using EffectEditorWire::ClosedWhy;
using EffectEditorWire::EditorMessage;

namespace EffectHostEditors {

namespace {
// Reports entering on construction and leaving on destruction, so an early return cannot skip the
// second report. It keeps a reference to the guard, which must outlive it; an empty guard is
// passed over.
struct Guarded {
    Guarded(const EditorHost::Guard& guard, uint32_t slot) : mGuard(guard), mSlot(slot) {
        if (mGuard) mGuard(mSlot, true);
    }
    ~Guarded() {
        if (mGuard) mGuard(mSlot, false);
    }
    const EditorHost::Guard& mGuard;
    uint32_t mSlot;
};
}  // namespace

EditorHost::EditorHost(Send send, UnitOf unitOf, Guard guard)
    : mSend(std::move(send)), mUnitOf(std::move(unitOf)), mGuard(std::move(guard)) {}

// The editor closed inside its slot's guard: its UI's cleanup is plug-in code too.
void EditorHost::erase(std::map<uint32_t, Open>::iterator it) {
    // Copies the slot before the entry is destroyed, so the leaving report does not read through
    // the dead iterator.
    Guarded inside(mGuard, it->second.slot);
    mEditors.erase(it);
}

EditorHost::~EditorHost() = default;

// True means the message was taken, not that it succeeded: a failed open returns true after its
// NoEditor answer, and a resize or close for an unknown id is dropped silently.
bool EditorHost::handle(const std::string& message) {
    const auto m = EffectEditorWire::read(message);
    if (!m) return false;
    switch (m->type) {
        case EditorMessage::Open: {
            // An id in use is the program's mistake: the old editor goes first.
            if (auto old = mEditors.find(m->editor); old != mEditors.end()) erase(old);
            AudioUnit unit = mUnitOf(m->slot);
            // Copied because the handlers below live on after the message is gone.
            const uint32_t id = m->editor;
            PluginEditor::Handlers handlers;
            handlers.resized = [this, id](EditorSize size) {
                mSend(EffectEditorWire::resizedMessage(id, size.width, size.height));
            };
            // Only noted here: the call may come from inside the editor's own code, and erasing
            // the entry would destroy the editor under it.
            handlers.closed = [this, id] { mEnded.push_back(id); };
            std::string why;
            std::unique_ptr<PluginEditor> editor;
            if (unit) {
                Guarded inside(mGuard, m->slot);
                editor = PluginEditor::open(unit, m->window, handlers, &why);
            }
            if (!editor) {
                mSend(EffectEditorWire::closedMessage(id, ClosedWhy::NoEditor));
                return true;
            }
            const EditorSize size = editor->size();
            // Bounds only the size reported: a width of 0 goes out as 1, and one above the limit
            // as the limit.
            mSend(EffectEditorWire::openedMessage(id, std::clamp<uint32_t>(size.width, 1, EffectHostEditors::kMaxEditorSide),
                                                  std::clamp<uint32_t>(size.height, 1, EffectHostEditors::kMaxEditorSide),
                                                  editor->resizable()));
            // The first editor is due at once; later ones join the schedule already running.
            if (mEditors.empty()) mNextIdle = std::chrono::steady_clock::now();
            mEditors[id] = Open{m->slot, std::move(editor)};
            return true;
        }
        case EditorMessage::Resize: {
            auto found = mEditors.find(m->editor);
            if (found != mEditors.end()) {
                Guarded inside(mGuard, found->second.slot);
                found->second.editor->setSize({m->width, m->height});
            }
            return true;
        }
        case EditorMessage::Close:
            if (auto found = mEditors.find(m->editor); found != mEditors.end()) {
                erase(found);
                mSend(EffectEditorWire::closedMessage(m->editor, ClosedWhy::Asked));
            }
            return true;
        default: return false;  // the host's own messages are not taken from the program
    }
}

void EditorHost::announce(uint32_t slot) {
    AudioUnit unit = mUnitOf(slot);
    bool has = false;
    if (unit) {
        Guarded inside(mGuard, slot);
        has = PluginEditor::available(unit);
    }
    mSend(EffectEditorWire::availableMessage(slot, has));
}

// An id may be noted twice, or its editor closed before idle() gets to it; one no longer in the
// map is passed over without a second message.
void EditorHost::closeByPlugIn(uint32_t id) {
    auto found = mEditors.find(id);
    if (found == mEditors.end()) return;
    erase(found);
    mSend(EffectEditorWire::closedMessage(id, ClosedWhy::ByPlugIn));
}

void EditorHost::slotChanged(uint32_t slot) {
    // Ids are gathered first because closing erases from the map, which would invalidate the
    // iterator of a loop over it.
    std::vector<uint32_t> ids;
    for (const auto& [id, open] : mEditors)
        if (open.slot == slot) ids.push_back(id);
    for (uint32_t id : ids) closeByPlugIn(id);
}

void EditorHost::parameterChangedFromProgram(uint32_t slot, AudioUnitParameterID id, AudioUnitParameterValue value) {
    for (auto& [editorId, open] : mEditors)
        if (open.slot == slot) {
            Guarded inside(mGuard, slot);
            open.editor->parameterChangedFromProgram(id, value);
        }
}

int EditorHost::timeoutMs() const {
    if (mEditors.empty()) return -1;
    // Rounds towards zero, so 15.9 ms left gives 15. An overdue time comes out negative and is
    // raised to 0, since a negative result means no editor is open.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mNextIdle - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

void EditorHost::idle() {
    const auto now = std::chrono::steady_clock::now();
    // If the interval were 16 ms and the due time 100, a turn at 105 would set the next to 116. A
    // turn at 140 would set it to 140, so missed turns are not made up one by one.
    if (mEditors.empty() || now < mNextIdle) return;
    // Paced from the last due time, not from now: a late turn does not slow the pace.
    mNextIdle = std::max(mNextIdle + std::chrono::milliseconds(idleIntervalMs()), now);
    for (auto& [id, open] : mEditors) {
        Guarded inside(mGuard, open.slot);
        open.editor->idle();
    }
    std::vector<uint32_t> ended;
    // Taken out whole after the loop over the editors: closing erases map entries, and a closed
    // callback during it adds to mEnded, not to the list being walked.
    ended.swap(mEnded);
    for (uint32_t id : ended) closeByPlugIn(id);
}

}  // namespace EffectHostEditors
