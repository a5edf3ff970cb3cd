// The editor windows of effects, one per effect: the registry of open editor-window controllers
// keyed by the effect's filter configuration id, and the base of their controllers.
// Threads: GUI thread.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"

#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <string>

class NVTSAudioPluginInstanceBase;
class NVTSEngineConfigurationManager;
class QWidget;

class NVTSAudioUnitEditorWindowControllerBase : public NVTSConfigurationObserverInterface {
public:
    using Factory = std::function<std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>(
        std::shared_ptr<NVTSAudioPluginInstanceBase>, std::shared_ptr<NVTSEngineConfigurationManager>,
        const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect)>;

    NVTSAudioUnitEditorWindowControllerBase(std::shared_ptr<NVTSAudioPluginInstanceBase> instance,
                                            std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                            const std::string& inputID, const std::string& filterConfigID,
                                            const QRect& parentRect);
    virtual ~NVTSAudioUnitEditorWindowControllerBase();

    // The controller of that effect, made through the factory and registered when none is.
    static std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> GetOrCreateWindowController(
        std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
        const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect);
    static std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> GetWindowController(const std::string& filterConfigId);
    static void CloseAllWindows();
    // Drops the registration of that effect (the window is closing); the controller goes on the
    // next event-loop turn, after the window's own event handling has returned.
    static void RemoveWindowController(const std::string& filterConfigId);
    static size_t RegisteredWindowCount();
    static void SetFactory(Factory factory);

    virtual void ShowPluginWindow();
    virtual void ClosePluginWindow(bool unregister);
    virtual void SetWindowName(const std::string& name);
    virtual QWidget* Window() const { return nullptr; }

    // Configuration observer: the effect or its input removed closes the window.
    void willRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override;
    void didRemoveInputWithIdentifier(size_t index, const std::string& inputID) override;

    const std::string& InputID() const { return mInputID; }
    const std::string& FilterConfigID() const { return mFilterConfigID; }

protected:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSAudioPluginInstanceBase> mPluginInstance;
    std::string mInputID;
    std::string mFilterConfigID;
    QRect mParentRect;
};
