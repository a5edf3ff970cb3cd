// The editor interface of the VST3 host module (audio-toolbox/AudioComponentEditor.h): JUCE's
// window over the plug-in's view (IPlugView attached as an X11 embedded window, its frame's
// resizeView, JUCE's Linux run loop for the view's descriptors and timers), placed as a child of
// the caller's window and served on the module's message thread.

#include "audio-toolbox/AudioComponentEditor.h"
#include "sample-recorder/JuceComponentTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The handle a caller holds from open to close. It owns the view and, as that view's listener,
// passes size changes on to the caller's callback; the view is created, resized and destroyed on
// the message thread.
struct AudioComponentEditor final : juce::ComponentListener
{
    std::unique_ptr<juce::AudioProcessorEditor> view;
    AudioComponentEditorResized resized = nullptr;
    void* context = nullptr;

    void componentMovedOrResized(juce::Component& component, bool, bool wasResized) override
    {
        // Moves are ignored, and so are empty sizes, so the callback gets at least 1 by 1 and the
        // casts to unsigned never see a negative number.
        if (wasResized && resized != nullptr && component.getWidth() > 0 && component.getHeight() > 0)
            resized(context, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
    }
};

namespace
{
int32_t hasEditor(AudioComponentPlugInInstance* instance)
{
    // Captured by reference and read straight after the call, so this relies on
    // callOnMessageThread returning only once the lambda has run.
    bool has = false;
    if (auto* processor = JuceComponentTable::processorOf(instance))
        JuceComponentTable::callOnMessageThread([processor, &has] { has = processor->hasEditor(); });
    return has ? 1 : 0;
}

// Returns null for an unknown instance, a parent of 0, a plug-in without an editor or with one
// already open, and a view that gets no native window. The width, height and resizable outputs are
// optional and are written only on success.
AudioComponentEditor* open(AudioComponentPlugInInstance* instance, uint64_t parent, AudioComponentEditorResized resized,
                           void* context, uint32_t* width, uint32_t* height, int32_t* resizable)
{
    auto* processor = JuceComponentTable::processorOf(instance);
    if (processor == nullptr || parent == 0)
        return nullptr;
    auto editor = std::make_unique<AudioComponentEditor>();
    editor->resized = resized;
    editor->context = context;
    bool made = false;
    JuceComponentTable::callOnMessageThread([&] {
        // With an editor already active, createEditorIfNeeded would return that same object, and
        // this handle would become its second owner.
        if (! processor->hasEditor() || processor->getActiveEditor() != nullptr)
            return;
        editor->view.reset(processor->createEditorIfNeeded());
        if (editor->view == nullptr)
            return;
        auto& view = *editor->view;
        // Set before the window exists, because JUCE chooses between an opaque and a
        // semi-transparent window when the view goes on the desktop.
        view.setOpaque(true);
        view.addToDesktop(0, (void*) (uintptr_t) parent);
        // Without a peer there is no native window inside the parent. The view is destroyed here,
        // while still on the message thread, and made stays false.
        if (view.getPeer() == nullptr)
        {
            editor->view.reset();
            return;
        }
        view.setTopLeftPosition(0, 0);
        view.setVisible(true);
        // Added last, so size changes during attachment are not reported; the caller learns the
        // starting size from width and height.
        view.addComponentListener(editor.get());
        if (width != nullptr)
            *width = (uint32_t) std::max(view.getWidth(), 1);
        if (height != nullptr)
            *height = (uint32_t) std::max(view.getHeight(), 1);
        if (resizable != nullptr)
            *resizable = view.isResizable() ? 1 : 0;
        made = true;
    });
    // On success ownership passes to the caller, who gives it back through close. Otherwise the
    // handle is deleted here, with its view already empty.
    return made ? editor.release() : nullptr;
}

void setSize(AudioComponentEditor* editor, uint32_t width, uint32_t height)
{
    // Sizes outside 1 to 16384 are refused, not clamped: 16385 by 600 leaves the view as it was.
    if (editor == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
        return;
    JuceComponentTable::callOnMessageThread([editor, width, height] {
        // A view of fixed size ignores the request. For the others, an actual change of size also
        // reaches the resized callback, through the listener.
        if (editor->view != nullptr && editor->view->isResizable())
            editor->view->setSize((int) width, (int) height);
    });
}

void close(AudioComponentEditor* editor)
{
    if (editor == nullptr)
        return;
    JuceComponentTable::callOnMessageThread([editor] {
        if (editor->view != nullptr)
        {
            // Removed first, so that hiding and destroying the view cannot call back into a caller
            // that is closing it.
            editor->view->removeComponentListener(editor);
            editor->view->setVisible(false);
            editor->view.reset();  // off the desktop, the plug-in's view removed and released
        }
    });
    // The view went on the message thread above, so only the plain handle is left to delete on the
    // calling thread.
    delete editor;
}

const AudioComponentEditorInterface editorInterface{AUDIO_COMPONENT_EDITOR_INTERFACE_VERSION, hasEditor, open, setSize,
                                                    close};
} // namespace

extern "C" __attribute__((visibility("default"))) const AudioComponentEditorInterface* AudioComponentBridgeEditor()
{
    return &editorInterface;
}
