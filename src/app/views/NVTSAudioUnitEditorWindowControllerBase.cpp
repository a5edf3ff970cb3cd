/*
 * Keeps one editor-window controller per effect and steers each from creation to release.
 * Controllers come from a replaceable factory, live in a process-wide list and are looked up by
 * filter configuration id. Node notifications and configuration callbacks then reach a controller,
 * which ignores those for other effects or inputs and otherwise rebuilds its view, moves to
 * another group member or closes for good. Closing for good runs inside such callbacks, so the
 * list entry goes at once while the object itself is released through the event loop.
 */
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"

#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowBase.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

NPL_DBG_MODULE("NVTSAudioUnitEditorWindowControllerBase");

namespace {

// Adding and removing the observer must use this same name, since the stored iterator belongs to
// its list.
constexpr char kAudioNodeChanged[] = "audioNodeChanged";

std::vector<std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>>& registry()
{
    static std::vector<std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase>> controllers;
    return controllers;
}

NVTSAudioUnitEditorWindowControllerBase::Factory& factory()
{
    // Built on first use, so it does not depend on the initialisation order of other translation
    // units.
    static NVTSAudioUnitEditorWindowControllerBase::Factory make = CreateAudioUnitEditorWindowController;
    return make;
}

// Keeps a controller alive until the event being handled has returned.
void releaseLater(std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> controller)
{
    // The empty lambda's captured copy is what holds the controller; it goes when the zero-delay
    // timer has fired. Without an application object there is no event loop to wait for, and
    // nothing is deferred.
    if (controller && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [controller] {});
}

// Removes every registration of the effect, the others keep their order.
void unregister(const std::string& filterConfigId)
{
    auto& all = registry();
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->FilterConfigID() == filterConfigId) {
            // Must come before the erase, which may drop the last other reference while one of the
            // controller's own methods is still running.
            releaseLater(*it);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

NVTSAudioUnitEditorWindowControllerBase::NVTSAudioUnitEditorWindowControllerBase(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& initialRect)
    : mConfigurationManager(std::move(manager)), mPluginInstance(std::move(instance)), mInputID(inputID),
      mFilterConfigID(filterConfigID), mInitialRect(initialRect)
{
    // Virtual calls in a constructor do not reach a derived class; the qualified name makes that
    // plain.
    NVTSAudioUnitEditorWindowControllerBase::RegisterNodeChangedNotification();
}

NVTSAudioUnitEditorWindowControllerBase::~NVTSAudioUnitEditorWindowControllerBase()
{
    // The observer's lambda captures this, so it must not outlive the controller. The flag tells
    // whether the stored iterator was ever set.
    if (mNodeChangedRegistered)
        NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(kAudioNodeChanged, mNodeChangedObserver);
    // WindowDestroyed clears the pointer when the platform window goes first, and deleting null
    // does nothing.
    delete mWindow;
}

void NVTSAudioUnitEditorWindowControllerBase::SetFactory(Factory make)
{
    // An empty function brings the platform default back, so the stored factory can be called
    // without a check.
    factory() = make ? std::move(make) : Factory(CreateAudioUnitEditorWindowController);
}

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& initialRect)
{
    if (auto existing = GetWindowController(filterConfigID))
        return existing;
    auto controller = factory()(std::move(instance), std::move(manager), inputID, filterConfigID, initialRect);
    // A null result is passed on to the caller but not stored, because the lookups dereference
    // every entry.
    if (controller)
        registry().push_back(controller);
    return controller;
}

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> NVTSAudioUnitEditorWindowControllerBase::GetWindowController(
    const std::string& filterConfigId)
{
    for (const auto& controller : registry())
        if (controller->FilterConfigID() == filterConfigId)
            return controller;
    return nullptr;
}

void NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows()
{
    CDbgPrintFunction trace("static void NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows()",
                            &s_dbgModule.handle(), eDbgPrintLevelInfo);
    // The entries move to a local list first, so a controller's destructor that reaches back into
    // the registry finds it empty. A controller that is also referenced elsewhere lives on.
    auto all = std::move(registry());
    registry().clear();
    while (!all.empty())
        all.pop_back();
}

void NVTSAudioUnitEditorWindowControllerBase::RemoveWindowController(const std::string& filterConfigId)
{
    // Unlike ClosePluginWindow(true), this neither calls Close on the window nor forgets the
    // stored bounds.
    unregister(filterConfigId);
}

size_t NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount()
{
    return registry().size();
}

void NVTSAudioUnitEditorWindowControllerBase::ShowPluginWindow()
{
    if (!mWindow)
        return;
    // Without a manager, or when the input no longer exists, the window keeps the name it had.
    if (mConfigurationManager)
        if (const auto input = mConfigurationManager->getInputWithID(mInputID).lock())
            mWindow->windowName = input->GetDisplayName();
    mWindow->Open();
    mOpen = true;
}

void NVTSAudioUnitEditorWindowControllerBase::RestorePluginWindowBounds()
{
    if (!mWindow)
        return;
    const NVCRectInteger stored = NVTSPreferences::GetInstance()->GetFilterWindowRect(mFilterConfigID);
    // One non-zero dimension is enough to count as stored; the position is not looked at, as (0,
    // 0) is a valid place.
    if (stored.width != 0 || stored.height != 0) {
        mWindow->SetWindowBounds(stored);
        return;
    }
    // Without an area to centre on (an empty initial rectangle) the window stays where it is.
    if (mInitialRect.isEmpty())
        return;
    const QRect frame = mWindow->GetWindowFrame();
    // QRect::right() is left + width - 1, and bottom() likewise, hence the + 1.
    const int width = frame.right() - frame.left() + 1;
    const int height = frame.bottom() - frame.top() + 1;
    const int areaWidth = mInitialRect.right() - mInitialRect.left() + 1;
    const int areaHeight = mInitialRect.bottom() - mInitialRect.top() + 1;
    // A 400x300 window over an 800x600 area at (100, 50) lands at (300, 200). A window wider than
    // the area gets a negative offset and sticks out on both sides.
    mWindow->SetWindowBounds(NVCRectInteger{mInitialRect.left() + (areaWidth - width) / 2,
                                            mInitialRect.top() + (areaHeight - height) / 2, width, height});
}

void NVTSAudioUnitEditorWindowControllerBase::SavePluginWindowBounds()
{
    if (mWindow)
        NVTSPreferences::GetInstance()->SetFilterWindowRect(mWindow->GetWindowBounds(), mFilterConfigID);
}

void NVTSAudioUnitEditorWindowControllerBase::ClosePluginWindow(bool remove)
{
    CDbgPrintFunction trace("virtual void NVTSAudioUnitEditorWindowControllerBase::ClosePluginWindow(bool)",
                            &s_dbgModule.handle(), eDbgPrintLevelInfo);
    if (mWindow)
        mWindow->Close();
    if (remove) {
        const std::string id = mFilterConfigID;  // the registry may hold the last reference
        unregister(id);
        // Comes after Close, so that bounds saved while closing are forgotten too.
        NVTSPreferences::GetInstance()->RemoveFilterWindowRect(id);
    }
    // Still writes to a live object after unregister, because releaseLater holds the controller
    // until the event loop runs again.
    mOpen = false;
}

void NVTSAudioUnitEditorWindowControllerBase::RegisterNodeChangedNotification()
{
    if (mNodeChangedRegistered)
        return;
    mNodeChangedObserver = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        kAudioNodeChanged, [this](const NVTSNotificationUserInfo& info) {
            // The id is null when the notification carries no such value; those notifications and
            // the ones for other effects are ignored.
            const std::string* id = NVTSNotificationUserInfoValue<std::string>(info, "filterConfigID");
            if (id && *id == mFilterConfigID)
                RebuildUIAfterAudioNodeChange();
        });
    mNodeChangedRegistered = true;
}

void NVTSAudioUnitEditorWindowControllerBase::RebuildUIAfterAudioNodeChange()
{
}

void NVTSAudioUnitEditorWindowControllerBase::SetWindowName(const std::string& name)
{
    if (mWindow)
        mWindow->windowName = name;
}

// Runs while the input is still in the configuration, so its group can still be asked for the
// remaining members.
void NVTSAudioUnitEditorWindowControllerBase::willRemoveInputWithIdentifier(size_t, const std::string& inputID)
{
    if (inputID != mInputID)
        return;
    const auto input = mConfigurationManager ? mConfigurationManager->getInputWithID(inputID).lock() : nullptr;
    if (!input || !input->GetIsMemberInGroup()) {
        ClosePluginWindow(true);
        return;
    }
    // The manager is non-null from here on, since the input was obtained from it.
    const auto configuration = mConfigurationManager->GetActiveConfiguration();
    const auto group = configuration ? configuration->GetInputGroupWithChildInputID(inputID).lock() : nullptr;
    if (!group) {
        ClosePluginWindow(true);
        return;
    }
    for (const auto& member : group->GetInputs()) {
        if (member->GetIdentifier() != inputID) {
            // The first member with another id takes over: with members A and B, removing A moves
            // the editor to B. The id changes before the rebuild, so the new view already follows
            // B.
            mInputID = member->GetIdentifier();
            RebuildUIAfterAudioNodeChange();
            return;
        }
    }
    // Reached when the group has no member besides the one being removed.
    ClosePluginWindow(true);
}

// After a move to another member mInputID no longer equals the removed id, so the editor stays
// open.
void NVTSAudioUnitEditorWindowControllerBase::didRemoveInputWithIdentifier(size_t, const std::string& inputID)
{
    // A whole channel removed (its members with it) leaves the editor nothing to follow.
    if (mOpen && inputID == mInputID && mConfigurationManager && !mConfigurationManager->getInputWithID(mInputID).lock())
        ClosePluginWindow(true);
}

void NVTSAudioUnitEditorWindowControllerBase::didDisableInputWithIdentifier(const std::string& inputID)
{
    if (inputID == mInputID)
        ClosePluginWindow(true);
}

bool NVTSAudioUnitEditorWindowControllerBase::IsEffectOfInput(const std::string& inputID,
                                                              const std::string& filterID) const
{
    if (filterID != mFilterConfigID)
        return false;
    if (inputID == mInputID)
        return true;
    // The editor follows a member; the channel's effects are edited through its group.
    const auto configuration = mConfigurationManager ? mConfigurationManager->GetActiveConfiguration() : nullptr;
    // With the editor on member A of group G, an effect event naming either A or G matches, while
    // one naming the other member B does not.
    const auto group = configuration ? configuration->GetInputGroupWithChildInputID(mInputID).lock() : nullptr;
    return group && group->GetIdentifier() == inputID;
}

void NVTSAudioUnitEditorWindowControllerBase::willRemoveFilterFromInput(const std::string& inputID,
                                                                        const std::string& filterID)
{
    if (IsEffectOfInput(inputID, filterID))
        ClosePluginWindow(true);
}

// The match rests on the input and its group, not on the effect still being present, so it also
// works after the removal.
void NVTSAudioUnitEditorWindowControllerBase::didRemoveFilterFromInput(const std::string& inputID,
                                                                       const std::string& filterID)
{
    if (IsEffectOfInput(inputID, filterID))
        ClosePluginWindow(true);
}
