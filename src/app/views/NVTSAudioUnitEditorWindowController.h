// The Linux half of the effect editor windows: the window hosts the unit's custom view where it
// offers one (the plug-in's own view, shown by its effect host in a native child window), else
// the generic parameter view; the unit's state is polled every 500 ms and
// written to the configuration when it changed. A rebuilt plug-in node (or a new input to
// follow) gets a new view over the engine's current instance.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "core-foundation/CFBase.h"
#include "core-foundation/CFPropertyList.h"

#include <QPointer>
#include <QSize>

#include <vector>

class NVTSAudioUnitEditorWindow;
class QTimer;

class NVTSAudioUnitEditorWindowController : public NVTSAudioUnitEditorWindowControllerBase {
public:
    NVTSAudioUnitEditorWindowController(std::shared_ptr<NVTSAudioPluginInstanceBase> instance,
                                        std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                        const std::string& inputID, const std::string& filterConfigID,
                                        const QRect& parentRect);
    ~NVTSAudioUnitEditorWindowController() override;

    QString GetWindowTitle() const;
    void CreatePluginView();
    bool CreateCustomPluginUI();
    void CreateGenericPluginUI();
    void InstallViewInWindow(QWidget* view);
    QSize preferredInitialSizeForForPluginView() const;
    std::string GetPluginID() const;
    bool GetAudioUnitSupportsCustomUI() const;
    bool pluginWindowShouldBeResizable() const;
    void UpdateMixerConfigIfSettingsChanged();
    void UpdateMixerConfig(CFPropertyListRef classInfo);
    static std::vector<uint8_t> CopyBytesFromCFPropertyList(CFPropertyListRef propertyList);

    void ShowPluginWindow() override;
    void RestorePluginWindowBounds() override;
    void RebuildUIAfterAudioNodeChange() override;
    void SetWindowName(const std::string& name) override;
    QWidget* Window() const override;
    QWidget* PluginView() const { return mView; }

private:
    void followViewSize(const QSize& size);
    // A view its effect host shows: resizable when the plug-in says so, the generic view once it is gone.
    void followHostedView(class AUHostedEditorView* view);

    QPointer<NVTSAudioUnitEditorWindow> mEditorWindow;
    QPointer<QWidget> mView;
    QPointer<QObject> mViewFollower;  // a custom view's size changes, to followViewSize
    QTimer* mSettingsTimer = nullptr;
    CFPropertyListRef mLastClassInfo = nullptr;
};

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> CreateAudioUnitEditorWindowController(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect);
