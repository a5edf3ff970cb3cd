#include "effect-host/EditorHost.h"

#include "audio-toolbox/EffectEditorWire.h"

#include <algorithm>

using namespace AudioToolboxInternal;
using EffectEditorWire::ClosedWhy;
using EffectEditorWire::EditorMessage;

namespace EffectHostEditors {

EditorHost::EditorHost(Send send, UnitOf unitOf) : mSend(std::move(send)), mUnitOf(std::move(unitOf)) {}

EditorHost::~EditorHost() = default;

bool EditorHost::handle(const std::string& message) {
    const auto m = EffectEditorWire::read(message);
    if (!m) return false;
    switch (m->type) {
        case EditorMessage::Open: {
            // An id in use is the program's mistake: the old editor goes first.
            mEditors.erase(m->editor);
            AudioUnit unit = mUnitOf(m->slot);
            const uint32_t id = m->editor;
            PluginEditor::Handlers handlers;
            handlers.resized = [this, id](EditorSize size) {
                mSend(EffectEditorWire::resizedMessage(id, size.width, size.height));
            };
            handlers.closed = [this, id] { mEnded.push_back(id); };
            std::string why;
            auto editor = unit ? PluginEditor::open(unit, m->window, handlers, &why) : nullptr;
            if (!editor) {
                mSend(EffectEditorWire::closedMessage(id, ClosedWhy::NoEditor));
                return true;
            }
            const EditorSize size = editor->size();
            mSend(EffectEditorWire::openedMessage(id, std::clamp<uint32_t>(size.width, 1, EffectHostEditors::kMaxEditorSide),
                                                  std::clamp<uint32_t>(size.height, 1, EffectHostEditors::kMaxEditorSide),
                                                  editor->resizable()));
            if (mEditors.empty()) mNextIdle = std::chrono::steady_clock::now();
            mEditors[id] = Open{m->slot, std::move(editor)};
            return true;
        }
        case EditorMessage::Resize: {
            auto found = mEditors.find(m->editor);
            if (found != mEditors.end()) found->second.editor->setSize({m->width, m->height});
            return true;
        }
        case EditorMessage::Close:
            if (mEditors.erase(m->editor) != 0) mSend(EffectEditorWire::closedMessage(m->editor, ClosedWhy::Asked));
            return true;
        default: return false;  // the host's own messages are not taken from the program
    }
}

void EditorHost::announce(uint32_t slot) {
    AudioUnit unit = mUnitOf(slot);
    mSend(EffectEditorWire::availableMessage(slot, unit && PluginEditor::available(unit)));
}

void EditorHost::closeByPlugIn(uint32_t id) {
    if (mEditors.erase(id) != 0) mSend(EffectEditorWire::closedMessage(id, ClosedWhy::ByPlugIn));
}

void EditorHost::slotChanged(uint32_t slot) {
    std::vector<uint32_t> ids;
    for (const auto& [id, open] : mEditors)
        if (open.slot == slot) ids.push_back(id);
    for (uint32_t id : ids) closeByPlugIn(id);
}

void EditorHost::parameterChangedFromProgram(uint32_t slot, AudioUnitParameterID id, AudioUnitParameterValue value) {
    for (auto& [editorId, open] : mEditors)
        if (open.slot == slot) open.editor->parameterChangedFromProgram(id, value);
}

int EditorHost::timeoutMs() const {
    if (mEditors.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mNextIdle - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

void EditorHost::idle() {
    const auto now = std::chrono::steady_clock::now();
    if (mEditors.empty() || now < mNextIdle) return;
    // Paced from the last due time, not from now: a late turn does not slow the pace.
    mNextIdle = std::max(mNextIdle + std::chrono::milliseconds(idleIntervalMs()), now);
    for (auto& [id, open] : mEditors) open.editor->idle();
    std::vector<uint32_t> ended;
    ended.swap(mEnded);
    for (uint32_t id : ended) closeByPlugIn(id);
}

}  // namespace EffectHostEditors
