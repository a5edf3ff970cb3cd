#pragma once
// The plug-ins' own editors as the program reaches them: each is shown by the process that runs
// the effect's code (its effect host), as a child of an X11 window the program gives. Links carry
// the requests to wherever a unit's code runs (the effect hosts' proxy units; a test's own) and
// report the answers here; the program never waits for one: opening returns at once, and the
// handlers hear the view's size, its changes and its end later.
// Threads: requests from any thread but an audio thread; handlers come on the link's thread (the
// hosts' supervisor), never inside a request, and must not block.

#include "audio-toolbox/AudioUnit.h"

#include <cstdint>
#include <functional>

namespace AudioEffectEditors {

struct Size {
    uint32_t width = 0, height = 0;
};

using EditorId = uint32_t;  // 0 is no editor

struct Handlers {
    std::function<void(Size size, bool resizable)> opened;  // the view is shown at its size
    std::function<void(Size size)> resized;                 // the view asked for another size
    std::function<void()> closed;  // no view (none came up, it ended itself, its host ended)
};

// Whether the unit's plug-in has a view of its own that its host shows (as the host reported).
bool hasHostedEditor(AudioUnit unit);
// Asks the unit's host to show the view in x11Window; 0 when no link serves the unit.
EditorId openHostedEditor(AudioUnit unit, uint64_t x11Window, Handlers handlers);
// The user resized the window around a resizable view.
void resizeHostedEditor(EditorId editor, Size size);
// Closes the view; its handlers are dropped (a call of one already under way on the link's
// thread may still end after this returns).
void closeHostedEditor(EditorId editor);

// What carries the requests for some units.
class Link {
public:
    virtual ~Link() = default;
    virtual bool serves(AudioUnit unit) = 0;
    virtual bool hasEditor(AudioUnit unit) = 0;
    virtual void open(AudioUnit unit, EditorId editor, uint64_t x11Window) = 0;
    virtual void resize(EditorId editor, Size size) = 0;
    virtual void close(EditorId editor) = 0;
};
void addLink(Link* link);
void removeLink(Link* link);  // its editors hear closed

// A link's answers (any thread but an audio thread).
void editorOpened(EditorId editor, Size size, bool resizable);
void editorResized(EditorId editor, Size size);
void editorClosed(EditorId editor);

}  // namespace AudioEffectEditors
