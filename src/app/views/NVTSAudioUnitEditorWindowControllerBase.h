// The editor windows of effects, one per effect: the process-wide registry of editor-window
// controllers keyed by the effect's filter configuration id, and the base of those controllers.
// A controller opens and closes its window, restores its bounds (the stored ones, else centred
// on the rectangle it was opened over) and saves them ("filterWindowRect_" + effect id), closes
// the window when its effect or input goes away, and follows its input to the other member when
// one member of a channel group is removed.
// Threads: GUI thread.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSAudioPluginInstanceBase;
class NVTSAudioUnitEditorWindowBase;
class NVTSEngineConfigurationManager;
class QWidget;

class NVTSAudioUnitEditorWindowControllerBase : public NVTSConfigurationObserverInterface {
public:
    using Factory = std::function<std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>(
        std::shared_ptr<NVTSAudioPluginInstanceBase>, std::shared_ptr<NVTSEngineConfigurationManager>,
        const std::string& inputID, const std::string& filterConfigID, const QRect& initialRect)>;

    NVTSAudioUnitEditorWindowControllerBase(std::shared_ptr<NVTSAudioPluginInstanceBase> instance,
                                            std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                            const std::string& inputID, const std::string& filterConfigID,
                                            const QRect& initialRect);
    // Stops listening for rebuilt plug-in nodes and deletes the window.
    virtual ~NVTSAudioUnitEditorWindowControllerBase();

    // The registered controller of that effect (the other arguments are then ignored), else a
    // new one from the factory, registered.
    static std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> GetOrCreateWindowController(
        std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
        const std::string& inputID, const std::string& filterConfigID, const QRect& initialRect);
    static std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> GetWindowController(const std::string& filterConfigId);
    // Releases every registration, the last first; closes nothing and keeps the stored bounds.
    static void CloseAllWindows();
    // Drops the registration of that effect (the user closed its window); the controller goes on
    // the next event-loop turn, after the window's own event handling has returned.
    static void RemoveWindowController(const std::string& filterConfigId);
    static size_t RegisteredWindowCount();
    // What GetOrCreateWindowController makes; the platform's editor by default.
    static void SetFactory(Factory factory);

    // Configuration observer: the input or the effect going away closes the window for good;
    // the input removed from a group of two moves the editor to the other member.
    void willRemoveInputWithIdentifier(size_t index, const std::string& inputID) override;
    void didRemoveInputWithIdentifier(size_t index, const std::string& inputID) override;
    void didDisableInputWithIdentifier(const std::string& inputID) override;
    void willRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override;
    void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override;

    // Names the window after its input and opens it (restoring its bounds).
    virtual void ShowPluginWindow();
    // The stored bounds (a stored size marks them present, at any position, (0, 0) included),
    // else the window's size centred on the initial rectangle (nothing without one).
    virtual void RestorePluginWindowBounds();
    // Closes the window (saving its bounds); with remove also unregisters and forgets the bounds.
    virtual void ClosePluginWindow(bool remove);
    virtual void SavePluginWindowBounds();
    virtual void RegisterNodeChangedNotification();
    // The effect's plug-in node was rebuilt, or the editor now follows another input.
    virtual void RebuildUIAfterAudioNodeChange();
    virtual void SetWindowName(const std::string& name);
    // The window as a widget, where the platform window is one.
    virtual QWidget* Window() const { return nullptr; }

    NVTSAudioUnitEditorWindowBase* EditorWindow() const { return mWindow; }
    // The platform window tells it is gone.
    void WindowDestroyed()
    {
        mWindow = nullptr;
        mOpen = false;
    }
    bool IsOpen() const { return mOpen; }
    const std::string& InputID() const { return mInputID; }
    const std::string& FilterConfigID() const { return mFilterConfigID; }
    const QRect& InitialRect() const { return mInitialRect; }

protected:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSAudioPluginInstanceBase> mPluginInstance;
    std::string mInputID;
    std::string mFilterConfigID;
    NVTSAudioUnitEditorWindowBase* mWindow = nullptr;  // owned; made by the platform controller
    bool mOpen = false;
    QRect mInitialRect;

private:
    // Whether the effect is this editor's: on its input or on the group holding that input.
    bool IsEffectOfInput(const std::string& inputID, const std::string& filterID) const;

    NVTSNotificationCenter::observer_itr_t mNodeChangedObserver{};
    bool mNodeChangedRegistered = false;
};
