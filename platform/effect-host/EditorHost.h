#pragma once
// The effect host's side of the editor messages (audio-toolbox/EffectEditorWire.h): opens,
// resizes and closes the plug-ins' own editors (PluginEditor.h) as the program asks, answers with
// their sizes, and serves them at the display's pace. The host's main loop hands it every message
// of that set, waits at most timeoutMs() for its socket, and calls idle() when that has passed.
// Threads: the host's main thread.

#include "effect-host/PluginEditor.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EffectHostEditors {

class EditorHost {
public:
    using Send = std::function<void(const std::string&)>;
    // The unit of an effect instance in this host (null when the slot holds none).
    using UnitOf = std::function<AudioUnit(uint32_t slot)>;
    // Told before (entering) and after each call into a slot's editor code, so that a crash or a
    // hang inside it is named as the editor's.
    using Guard = std::function<void(uint32_t slot, bool entering)>;

    EditorHost(Send send, UnitOf unitOf, Guard guard = {});
    ~EditorHost();

    // A message of the editor set (EffectEditorWire::isEditorMessage); false for any other or one
    // that does not read whole.
    bool handle(const std::string& message);
    // The effect of the slot was made: the program hears whether it has an editor.
    void announce(uint32_t slot);
    // The slot's effect is gone or made again: its editors close (the program hears it).
    void slotChanged(uint32_t slot);
    // A value the program set on the slot's effect: its open editors show it.
    void parameterChangedFromProgram(uint32_t slot, AudioUnitParameterID id, AudioUnitParameterValue value);
    // Milliseconds until idle() is due; -1 while no editor is open.
    int timeoutMs() const;
    void idle();
    size_t openCount() const { return mEditors.size(); }

private:
    struct Open {
        uint32_t slot;
        std::unique_ptr<PluginEditor> editor;
    };
    void closeByPlugIn(uint32_t id);
    void erase(std::map<uint32_t, Open>::iterator it);

    Send mSend;
    UnitOf mUnitOf;
    Guard mGuard;
    std::map<uint32_t, Open> mEditors;  // by the program's editor id
    std::vector<uint32_t> mEnded;       // ended by their plug-in during this idle
    std::chrono::steady_clock::time_point mNextIdle{};
};

}  // namespace EffectHostEditors
