// The editors' link for tests: the host's side (EditorHost) in this process, reached through the
// editor messages themselves, so that a test of the program's side runs what an effect host runs.
#pragma once

#include "audio-toolbox/EffectEditorWire.h"
#include "audio-toolbox/HostedEditors.h"
#include "effect-host/EditorHost.h"

#include <algorithm>
#include <vector>

// Turns each request of the program's editor views into an editor message for its own EditorHost,
// and the host's replies into AudioEffectEditors calls. Both ways are direct calls, so a reply can
// arrive before the request returns. A test adds its units before a view is opened, then calls
// serve repeatedly, since nothing here runs the host's idle work by itself.
class InProcessEditorLink final : public AudioEffectEditors::Link {
public:
    InProcessEditorLink() { AudioEffectEditors::addLink(this); }
    ~InProcessEditorLink() override { AudioEffectEditors::removeLink(this); }

    bool serves(AudioUnit unit) override { return std::find(mUnits.begin(), mUnits.end(), unit) != mUnits.end(); }
    bool hasEditor(AudioUnit unit) override { return EffectHostEditors::PluginEditor::available(unit); }
    void open(AudioUnit unit, AudioEffectEditors::EditorId editor, uint64_t window) override {
        // The slot is the unit's index in mUnits. A unit never added gets the list's size: with
        // two units that is slot 2, which the host's lookup below answers with null.
        const auto slot = uint32_t(std::find(mUnits.begin(), mUnits.end(), unit) - mUnits.begin());
        mHost.handle(AudioToolboxInternal::EffectEditorWire::openMessage(editor, slot, window));
    }
    void resize(AudioEffectEditors::EditorId editor, AudioEffectEditors::Size size) override {
        mHost.handle(AudioToolboxInternal::EffectEditorWire::resizeMessage(editor, size.width, size.height));
    }
    void close(AudioEffectEditors::EditorId editor) override {
        mHost.handle(AudioToolboxInternal::EffectEditorWire::closeMessage(editor));
    }

    void add(AudioUnit unit) { mUnits.push_back(unit); }
    void serve() { mHost.idle(); }
    size_t openCount() const { return mHost.openCount(); }

private:
    // Messages that cannot be read and types not listed are dropped; hasEditor asks PluginEditor
    // directly instead of waiting for an announcement.
    void deliver(const std::string& message) {
        using namespace AudioToolboxInternal::EffectEditorWire;
        const auto m = read(message);
        if (!m) return;
        switch (m->type) {
            case EditorMessage::Opened: AudioEffectEditors::editorOpened(m->editor, {m->width, m->height}, m->flag); break;
            case EditorMessage::Resized: AudioEffectEditors::editorResized(m->editor, {m->width, m->height}); break;
            case EditorMessage::Closed: AudioEffectEditors::editorClosed(m->editor); break;
            default: break;
        }
    }

    // Only appended to, so a slot keeps naming the same unit.
    std::vector<AudioUnit> mUnits;  // by slot
    // Declared after mUnits, so it is destroyed first and its lookup never meets a destroyed list.
    EffectHostEditors::EditorHost mHost{[this](const std::string& m) { deliver(m); },
                                        [this](uint32_t slot) { return slot < mUnits.size() ? mUnits[slot] : nullptr; }};
};
