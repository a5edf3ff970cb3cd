/*
 * Builds the editor window for one effect, fills it with the plug-in's own view or a generic one,
 * and carries setting changes back to the configuration. The constructor makes the window,
 * installs a view and starts a timer that polls the unit's settings. Window and view sizes are
 * coupled in one direction at a time: either a follower makes the window take the view's size, or
 * fillingView makes the view take the window's. Controller and window point at each other, so the
 * destructor cuts that link before the window is deleted.
 */
#include "app/views/NVTSAudioUnitEditorWindowController.h"

#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindow.h"
#include "audio-toolbox/AudioToolbox.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "core-audio-kit/CoreAudioKit.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "device-support/NVTSSharedNames.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QTimer>

#include <functional>

NPL_DBG_MODULE("NVTSAudioUnitEditorWindowController");

namespace {
// Hands a view's new sizes on, as the frame-change notice of a plug-in's own view does.
class ViewSizeFollower : public QObject {
public:
    // The follower is a child of the view it watches, so it cannot outlive it and goes when the
    // view is deleted.
    ViewSizeFollower(QWidget* view, std::function<void(const QSize&)> follow) : QObject(view), mFollow(std::move(follow))
    {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            mFollow(static_cast<QResizeEvent*>(event)->size());
        // The view must still handle its own resize, so the event is not swallowed.
        return false;
    }

private:
    std::function<void(const QSize&)> mFollow;
};

// Gives null for an empty instance or one of another type, since dynamic_cast of a null pointer is
// null.
AudioUnit unitOf(const std::shared_ptr<NVTSAudioPluginInstanceBase>& instance)
{
    auto* plugin = dynamic_cast<NVTSAudioPluginInstance*>(instance.get());
    return plugin ? plugin->mAudioUnit : nullptr;
}
}  // namespace

std::shared_ptr<NVTSAudioUnitEditorWindowControllerBase> CreateAudioUnitEditorWindowController(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect)
{
    return std::make_shared<NVTSAudioUnitEditorWindowController>(std::move(instance), std::move(manager), inputID,
                                                                 filterConfigID, parentRect);
}

NVTSAudioUnitEditorWindowController::NVTSAudioUnitEditorWindowController(
    std::shared_ptr<NVTSAudioPluginInstanceBase> instance, std::shared_ptr<NVTSEngineConfigurationManager> manager,
    const std::string& inputID, const std::string& filterConfigID, const QRect& parentRect)
    : NVTSAudioUnitEditorWindowControllerBase(std::move(instance), std::move(manager), inputID, filterConfigID,
                                              parentRect)
{
    mEditorWindow = new NVTSAudioUnitEditorWindow(this, mFilterConfigID);
    mWindow = mEditorWindow;
    // A provisional size: InstallViewInWindow replaces it with the saved rectangle or the view's
    // own size. The window does not store its geometry before viewInstalled is set, so this size
    // is not remembered for the effect.
    mEditorWindow->resize(1024, 1024);
    mEditorWindow->show();
    mEditorWindow->setWindowTitle(GetWindowTitle());
    CreatePluginView();
    const QRect g = mEditorWindow->geometry();
    NPL_INF("window geometry after CreatePluginView(): x: %d, y: %d, width: %d, height: %d\n", g.x(), g.y(),
            g.width(), g.height());
    // The timer has no parent and is deleted in the destructor. Its slot belongs to the window,
    // which calls back into UpdateMixerConfigIfSettingsChanged through its controller pointer,
    // twice a second.
    mSettingsTimer = new QTimer;
    mSettingsTimer->setInterval(500);
    QObject::connect(mSettingsTimer, &QTimer::timeout, mEditorWindow, &NVTSAudioUnitEditorWindow::CheckPluginSettingsTimed);
    mSettingsTimer->start();
}

// The window outlives this object until its deferred deletion. Clearing its controller pointer
// first keeps its destructor from calling WindowDestroyed on a controller that is gone.
NVTSAudioUnitEditorWindowController::~NVTSAudioUnitEditorWindowController()
{
    delete mSettingsTimer;
    if (mLastClassInfo)
        CFRelease(mLastClassInfo);
    if (mEditorWindow) {
        // The view's size no longer reaches this controller.
        delete mViewFollower;
        // Deleted on a later turn: this may run inside the window's own event handling.
        mEditorWindow->controller = nullptr;
        mEditorWindow->deleteLater();
    }
    mWindow = nullptr;
}

QWidget* NVTSAudioUnitEditorWindowController::Window() const
{
    return mEditorWindow;
}

// Joins the input's and the effect's display names, as in "Input - Effect". If the manager, the
// input, the effect or either name is missing, the general title is used instead.
QString NVTSAudioUnitEditorWindowController::GetWindowTitle() const
{
    if (mConfigurationManager) {
        auto input = mConfigurationManager->getInputWithID(mInputID).lock();
        auto effect = mConfigurationManager->GetFilterConfigurationWithIDForInputWithID(mInputID, mFilterConfigID);
        if (input && effect && !input->GetDisplayName().empty() && !effect->mPluginDisplayName.empty())
            return QStringLiteral("%1 - %2").arg(QString::fromStdString(input->GetDisplayName()),
                                                 QString::fromStdString(effect->mPluginDisplayName));
    }
    return QCoreApplication::translate("", "Plugin Settings");
}

void NVTSAudioUnitEditorWindowController::SetWindowName(const std::string& name)
{
    if (!mEditorWindow)
        return;
    // The name is only stored; the title bar text still comes from the configuration.
    mEditorWindow->windowName = name;
    mEditorWindow->setWindowTitle(GetWindowTitle());
}

bool NVTSAudioUnitEditorWindowController::GetAudioUnitSupportsCustomUI() const
{
    // Without a unit the answer is false, which leads CreatePluginView to the generic view.
    AudioUnit unit = unitOf(mPluginInstance);
    return unit && AUEditorHasCustomView(unit);
}

void NVTSAudioUnitEditorWindowController::CreatePluginView()
{
    // The generic view is the fallback for three cases: no custom view offered, none returned, or
    // an exception while it was made.
    if (!(GetAudioUnitSupportsCustomUI() && CreateCustomPluginUI()))
        CreateGenericPluginUI();
}

bool NVTSAudioUnitEditorWindowController::CreateCustomPluginUI()
{
    QWidget* view = nullptr;
    try {
        view = AUEditorCreateCustomView(unitOf(mPluginInstance), preferredInitialSizeForForPluginView());
    } catch (...) {
        NPL_ERR("received exception when calling uiViewForAudioUnit:withSize:");
        view = nullptr;
    }
    if (view) {
        InstallViewInWindow(view);
        // Attached only after the install, so that sizing the view to the saved rectangle there
        // does not come back through followViewSize.
        if (mView == view)
            mViewFollower = new ViewSizeFollower(view, [this](const QSize& size) { followViewSize(size); });
        if (auto* hosted = qobject_cast<AUHostedEditorView*>(view); hosted && mView == view)
            followHostedView(hosted);
    }
    return view != nullptr;
}

// Handles the two outcomes of a hosted view. Once shown as resizable, it changes from leading the
// window's size to following it; once closed, it gives way to the generic view. Both handlers
// compare against mView, so a late signal from a replaced view does nothing.
void NVTSAudioUnitEditorWindowController::followHostedView(AUHostedEditorView* view)
{
    // A view the plug-in lets the user resize: the window is resizable and the view fills it.
    QObject::connect(view, &AUHostedEditorView::editorShown, mEditorWindow, [this, view](bool resizable) {
        if (!resizable || !mEditorWindow || mView != view)
            return;
        // With the follower left in place, each resize of the view would fix the window's size
        // again and the user could not drag it.
        delete mViewFollower;
        mEditorWindow->setMinimumSize(100, 100);
        mEditorWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The window takes the view's size before fillingView is set; from then on the window's
        // resizeEvent sizes the view.
        mEditorWindow->resize(view->size());
        mEditorWindow->fillingView = view;
    });
    // No view (none came up, it ended itself, its host ended): the generic view, on a later turn
    // (the signal comes from the view that goes).
    QObject::connect(view, &AUHostedEditorView::editorClosed, mEditorWindow, [this, view] {
        // The QPointer turns null if the view is deleted before the timer fires, for example by
        // RebuildUIAfterAudioNodeChange.
        QTimer::singleShot(0, mEditorWindow, [this, view = QPointer<QWidget>(view)] {
            if (!mEditorWindow || !view || mView != view)
                return;
            delete mViewFollower;
            delete mView;
            mEditorWindow->fillingView = nullptr;
            // Geometry changes during the swap must not overwrite the stored rectangle;
            // InstallViewInWindow sets the flag again.
            mEditorWindow->viewInstalled = false;
            mEditorWindow->setMinimumSize(0, 0);
            mEditorWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            CreateGenericPluginUI();
        });
    });
}

void NVTSAudioUnitEditorWindowController::CreateGenericPluginUI()
{
    auto* view = new AUGenericView(unitOf(mPluginInstance));
    InstallViewInWindow(view);
    // InstallViewInWindow has deleted the view if there is no window, so it must not be touched
    // after this point.
    if (!mEditorWindow)
        return;
    // The generic view scrolls: the user sizes the window and the view fills it.
    mEditorWindow->setMinimumSize(0, 0);
    // Lifts the fixed size that InstallViewInWindow has just set.
    mEditorWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    mEditorWindow->fillingView = view;
    // Setting fillingView sends no resize event, so the first fit is made by hand.
    view->resize(mEditorWindow->size());
    // Opened while the effect was starting: its window grows to the rows once they come.
    QObject::connect(view, &AUGenericView::parametersListed, mEditorWindow, [window = mEditorWindow](const QSize& wanted) {
        // Each dimension only grows: a window of 800 x 400 with 600 x 700 wanted becomes 800 x
        // 700.
        window->resize(std::max(window->width(), wanted.width()), std::max(window->height(), wanted.height()));
    });
}

// Takes ownership of the view: it becomes a child of the window, or is deleted when there is no
// window. The window ends up fixed at the restored or natural size, and callers that want it
// resizable lift that limit afterwards.
void NVTSAudioUnitEditorWindowController::InstallViewInWindow(QWidget* view)
{
    if (!mEditorWindow) {
        NPL_INF("InstallViewInWindow() returning because mEditorWindow is nil");
        delete view;
        return;
    }
    mView = view;
    const NVCRectInteger saved = NVTSPreferences::GetInstance()->GetFilterWindowRect(mFilterConfigID);
    // A negative width or height, or 0 x 0, counts as no saved rectangle; the window then takes
    // the view's size and keeps its position.
    const bool present = !(saved.width < 0 || saved.height < 0 || (saved.width == 0 && saved.height == 0));
    view->setParent(mEditorWindow);
    if (present) {
        view->resize(saved.width, saved.height);
        mEditorWindow->setGeometry(saved.x, saved.y, saved.width, saved.height);
        NPL_INF("InstallViewInWindow (), restoring savedWindowSize,  setting window frame to %d, %d, %f, %f", saved.x,
                saved.y, double(saved.width), double(saved.height));
    } else {
        mEditorWindow->resize(view->size());
        NPL_INF("InstallViewInWindow () savedWindowSize is empty, setting window frame to %d, %d, %f, %f",
                mEditorWindow->x(), mEditorWindow->y(), double(view->width()), double(view->height()));
    }
    view->move(0, 0);
    // setParent hides a widget, so the view has to be shown explicitly.
    view->show();
    mEditorWindow->setFixedSize(mEditorWindow->size());
    // From here on the window stores its rectangle on moves and resizes, and the next line lets
    // Close save the bounds as well.
    mEditorWindow->viewInstalled = true;
    mEditorWindow->saveBoundsOnClose = true;
}

// Lets the window follow a view that resizes itself. The window is normally fixed, so its limits
// are opened first: resizing a window fixed at 800 x 600 to 900 x 700 would otherwise leave it at
// 800 x 600. The new size is then fixed again.
void NVTSAudioUnitEditorWindowController::followViewSize(const QSize& size)
{
    if (!mEditorWindow || !mEditorWindow->viewInstalled)
        return;
    mEditorWindow->setMinimumSize(100, 100);
    mEditorWindow->setMaximumSize(16777215, 16777215);
    mEditorWindow->resize(size);
    mEditorWindow->setFixedSize(size);
}

// The size asked for when a custom view is created, chosen by an exact match on the plug-in ID. An
// unlisted or empty ID gets 800 x 600.
QSize NVTSAudioUnitEditorWindowController::preferredInitialSizeForForPluginView() const
{
    const std::string id = GetPluginID();
    if (id == "/audiounit/aufx/Ttma/Manu/Norvane: Norvane Reverb FX")
        return {895, 525};
    if (id == "/audiounit/aufx/I0zj/Manu/Norvane: Norvane Compressor")
        return {880, 450};
    if (id == "/audiounit/aufx/B2bm/Manu/Norvane: Norvane EQ")
        return {880, 560};
    return {800, 600};
}

std::string NVTSAudioUnitEditorWindowController::GetPluginID() const
{
    if (!mConfigurationManager)
        return {};
    auto effect = mConfigurationManager->GetFilterConfigurationWithIDForInputWithID(mInputID, mFilterConfigID);
    return effect ? effect->mPluginID : std::string();
}

// Recognises unlisted plug-ins by the fallback size, so the 800 x 600 here must stay equal to the
// one in preferredInitialSizeForForPluginView, and a listed plug-in given that size would count as
// resizable too.
bool NVTSAudioUnitEditorWindowController::pluginWindowShouldBeResizable() const
{
    const QSize preferred = preferredInitialSizeForForPluginView();
    return preferred == QSize(800, 600);
}

// Compares the unit's present settings with the last ones seen and writes them on only when they
// differ. Polls returning A, A, B remember A, do nothing, then write B. The property hands over a
// reference that must be released, so each path either keeps classInfo in mLastClassInfo or
// releases it.
void NVTSAudioUnitEditorWindowController::UpdateMixerConfigIfSettingsChanged()
{
    AudioUnit unit = unitOf(mPluginInstance);
    if (!unit)
        return;
    CFPropertyListRef classInfo = nullptr;
    UInt32 size = sizeof classInfo;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &classInfo, &size) !=
            noErr ||
        !classInfo)
        return;
    if (!mLastClassInfo) {
        mLastClassInfo = classInfo;
        return;
    }
    // CFEqual compares contents, which is needed because two polls may return separate but equal
    // objects.
    if (CFEqual(mLastClassInfo, classInfo)) {
        CFRelease(classInfo);
        return;
    }
    CFRelease(mLastClassInfo);
    // mLastClassInfo now holds the reference, and UpdateMixerConfig only borrows it.
    mLastClassInfo = classInfo;
    UpdateMixerConfig(classInfo);
}

std::vector<uint8_t> NVTSAudioUnitEditorWindowController::CopyBytesFromCFPropertyList(CFPropertyListRef propertyList)
{
    std::vector<uint8_t> bytes;
    NVTSPluginParameterCommunication::CopyBytesFromCFPropertyList(propertyList, bytes);
    return bytes;
}

// Stores the settings under the identifier that owns the effect: the group's if the input is a
// member of one, otherwise the input's own. If the group cannot be found, the input's identifier
// is used.
void NVTSAudioUnitEditorWindowController::UpdateMixerConfig(CFPropertyListRef classInfo)
{
    if (!mConfigurationManager)
        return;
    auto bytes = CopyBytesFromCFPropertyList(classInfo);
    auto input = mConfigurationManager->getInputWithID(mInputID).lock();
    std::string owner = mInputID;
    if (input && input->GetIsMemberInGroup())
        if (auto group = mConfigurationManager->GetActiveConfiguration()->GetInputGroupWithChildInputID(mInputID).lock())
            owner = group->GetIdentifier();
    mConfigurationManager->SetSettingsForInputFilterWithID(owner, mFilterConfigID, std::move(bytes));
}

void NVTSAudioUnitEditorWindowController::ShowPluginWindow()
{
    if (!mEditorWindow)
        return;
    NVTSAudioUnitEditorWindowControllerBase::ShowPluginWindow();
    // The input or effect may have been renamed since the window was last shown, so the title is
    // computed again.
    mEditorWindow->setWindowTitle(GetWindowTitle());
}

void NVTSAudioUnitEditorWindowController::RestorePluginWindowBounds()
{
    NVTSAudioUnitEditorWindowControllerBase::RestorePluginWindowBounds();
}

void NVTSAudioUnitEditorWindowController::RebuildUIAfterAudioNodeChange()
{
    if (!mEditorWindow)
        return;
    // The engine's new instance of the effect for the (possibly new) input, one that runs where
    // the effect is on. Without one the window keeps its view and unit.
    const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(
        mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr);
    // Returning before anything is changed leaves the present view and unit working together.
    if (!engine)
        return;
    auto instance = engine->GetAudioPluginInstanceToEdit(mInputID, mFilterConfigID);
    if (!instance)
        return;
    mPluginInstance = std::move(instance);
    // The new unit's first poll is only remembered, as for a new window.
    if (mLastClassInfo) {
        // Measured against the old unit's settings, the new unit's could pass for an edit and be
        // written to the configuration.
        CFRelease(mLastClassInfo);
        mLastClassInfo = nullptr;
    }
    delete mView;
    mEditorWindow->fillingView = nullptr;
    mEditorWindow->viewInstalled = false;
    // The old view's size limits are removed so that the next install can apply a different size.
    mEditorWindow->setMinimumSize(0, 0);
    mEditorWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The choice between custom and generic view is made afresh for the new unit.
    CreatePluginView();
    mEditorWindow->setWindowTitle(GetWindowTitle());
}
