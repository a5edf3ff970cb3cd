#pragma once
// The plug-in's own editor, shown by the process that made its unit (the effect host) in an X11
// window of another process (the program's editor window), as a child of that window.
// - LV2: a ui:X11UI of the plug-in, its library loaded by path as lilv names it (only from a file
//   trustedForCode accepts, kept loaded for the process's life), given ui:parent, ui:resize,
//   ui:portMap, ui:touch, ui:idleInterface, the options (rate, update rate, scale), the URID map
//   of the plug-in's world and, where the UI asks, instance-access and data-access on the unit's
//   first instance. Control values go both ways: the UI's writes set the unit's parameters
//   (AUParameterSet: every listener of the host hears them); the unit's values, its control outputs
//   included, reach the UI through port_event (on change, at each idle).
// - VST3 (the VST3 host module's instances): the plug-in's view through the module's editor
//   interface (AudioComponentEditor.h); the module serves the view's run loop on its own message
//   thread, and the plug-in's edits and the host's values pass through its controller as for any
//   VST3 host.
// Anything else (no UI, a UI of a toolkit that is not embedded, a required feature this host has
// not, a UI that fails to come up) has no editor; why is logged once per plug-in.
// X errors (a parent window the program destroyed before the UI let go of it) are logged, never
// fatal to the process.
// Threads: the host's main thread (never its render thread): open, serve, close and the callbacks.

#include "audio-toolbox/AudioUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace EffectHostEditors {

struct EditorSize {
    uint32_t width = 0, height = 0;
};

// Largest side accepted from a plug-in or the program.
constexpr uint32_t kMaxEditorSide = 16384;

class PluginEditor {
public:
    struct Handlers {
        std::function<void(EditorSize)> resized;  // the plug-in's view took a new size
        std::function<void()> closed;             // the plug-in ended its view itself (it is closed)
    };

    // Whether the unit's plug-in has an editor this host shows (cheap: loads no UI code).
    static bool available(AudioUnit unit);
    // The unit's editor in the X11 window parent, or null (why set) when it has none.
    static std::unique_ptr<PluginEditor> open(AudioUnit unit, uint64_t parent, Handlers handlers, std::string* why);
    virtual ~PluginEditor() = default;  // closes the view and frees what the UI holds

    virtual EditorSize size() const = 0;
    virtual bool resizable() const = 0;
    // The program's window was resized (only for a resizable view).
    virtual void setSize(EditorSize size) = 0;
    // A value the program set on the unit: shown by the view now.
    virtual void parameterChangedFromProgram(AudioUnitParameterID id, AudioUnitParameterValue value) = 0;
    // Idle work: the UI's idle call, its size, the unit's changed values.
    virtual void idle() = 0;
};

// The interval of the idle calls, in milliseconds: the display's refresh (XRandR where the
// server tells it), else 60 Hz.
int idleIntervalMs();

}  // namespace EffectHostEditors
