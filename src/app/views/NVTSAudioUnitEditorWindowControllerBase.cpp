#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"

#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace {
std::map<std::string, std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>>& registry()
{
    static std::map<std::string, std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>> table;
    return table;
}

NVTSAudioUnitEditorWindowControllerBase::Factory& factory()
{
    static NVTSAudioUnitEditorWindowControllerBase::Factory make = CreateAudioUnitEditorWindowController;
    return make;
}

// Keeps a controller alive until the current event has been handled.
void releaseLater(std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> controller)
{
    if (!controller)
        return;
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [controller] {});
}
}  // namespace

NVTSAudioUnitEditorWindowControllerBase::NVTSAudioUnitEditorWindowControllerBase(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect)
    : mConfigurationManager(std::move(manager)), mPluginInstance(std::move(instance)), mInputID(inputID),
      mFilterConfigID(filterConfigID), mParentRect(parentRect)
{
}

NVTSAudioUnitEditorWindowControllerBase::~NVTSAudioUnitEditorWindowControllerBase() = default;

void NVTSAudioUnitEditorWindowControllerBase::SetFactory(Factory make)
{
    factory() = std::move(make);
}

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect)
{
    if (auto existing = GetWindowController(filterConfigID))
        return existing;
    if (!factory())
        return {};
    auto controller = factory()(std::move(instance), std::move(manager), inputID, filterConfigID, parentRect);
    if (controller)
        registry()[filterConfigID] = controller;
    return controller;
}

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> NVTSAudioUnitEditorWindowControllerBase::GetWindowController(
    const std::string& filterConfigId)
{
    const auto found = registry().find(filterConfigId);
    return found == registry().end() ? nullptr : found->second;
}

void NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows()
{
    auto all = std::move(registry());
    registry().clear();
    for (auto& [id, controller] : all) {
        controller->ClosePluginWindow(false);
        releaseLater(controller);
    }
}

void NVTSAudioUnitEditorWindowControllerBase::RemoveWindowController(const std::string& filterConfigId)
{
    const auto found = registry().find(filterConfigId);
    if (found == registry().end())
        return;
    auto controller = found->second;
    registry().erase(found);
    releaseLater(controller);
}

size_t NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount()
{
    return registry().size();
}

void NVTSAudioUnitEditorWindowControllerBase::ShowPluginWindow()
{
}

void NVTSAudioUnitEditorWindowControllerBase::ClosePluginWindow(bool unregister)
{
    if (!unregister)
        return;
    NVTSPreferences::GetInstance()->RemoveFilterWindowRect(mFilterConfigID);
    RemoveWindowController(mFilterConfigID);
}

void NVTSAudioUnitEditorWindowControllerBase::SetWindowName(const std::string&)
{
}

void NVTSAudioUnitEditorWindowControllerBase::willRemoveFilterFromInput(const std::string&, const std::string& filterID)
{
    if (filterID == mFilterConfigID)
        ClosePluginWindow(true);
}

void NVTSAudioUnitEditorWindowControllerBase::didRemoveInputWithIdentifier(size_t, const std::string& inputID)
{
    if (inputID == mInputID)
        ClosePluginWindow(true);
}
