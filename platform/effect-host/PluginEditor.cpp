/*
 * Shows a plug-in's own view inside an X11 parent window, through one class for LV2 units and one
 * for plug-ins hosted by a table of functions (VST3). PluginEditor::open picks the class from the
 * unit's dynamic type, and its start() either brings the view up or leaves a reason and a
 * half-built object for the destructor to undo. From then on work happens in idle(): it sends
 * changed values to an LV2 UI and passes on size changes and requests to close. Both classes
 * compare with the last known size or value before they act, which stops a change from bouncing
 * between program and plug-in.
 */
#include "effect-host/PluginEditor.h"

#include "audio-toolbox/AudioComponentEditor.h"
#include "audio-toolbox/AudioUnitUtilities.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/LV2EffectUnit.h"
#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/PlugInUnit.h"
#include "audio-toolbox/Vst3Host.h"
#include "stand-in-log/StandInLog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

STANDIN_LOG_MODULE("EffectHostEditor");

using namespace AudioToolboxInternal;

namespace EffectHostEditors {

namespace {

// Why a plug-in shows the generic view instead: said once per plug-in and reason.
void noEditor(const std::string& plugIn, const std::string& why) {
    // The key joins both texts with a newline, so one plug-in can still report a second, different
    // reason. insert() yields true just the first time, and the lock covers the log call too.
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (said.insert(plugIn + '\n' + why).second) STANDIN_INF("%s: no editor of its own shown (%s)", plugIn.c_str(), why.c_str());
}

// Xlib ignores the value returned here; what matters is that the handler returns at all, since the
// default one ends the process. It may only ask for the error's text: a handler must not make
// requests on the display that raised the error.
int onXError(Display* display, XErrorEvent* event) {
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    STANDIN_WRN("X error %s (request %d) ignored", text, int(event->request_code));
    return 0;
}

// A UI that draws into a parent the program already destroyed gets errors: they are not the end
// of the process (Xlib's default handler exits). The handler is Xlib's one for every connection.
void keepXErrorsHarmless() {
    // The handler belongs to the whole process, not to a connection, so setting it once serves
    // every later editor.
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(&onXError); });
}

// Gives an empty string for a null node, a node that is no URI and a URI that names no local file.
// The caller reads empty as "not named". The parsed path is lilv's allocation, hence lilv_free
// after the copy.
std::string pathOfFileUri(const LilvNode* node) {
    if (node == nullptr || !lilv_node_is_uri(node)) return {};
    char* path = lilv_file_uri_parse(lilv_node_as_uri(node), nullptr);
    std::string result = path ? path : "";
    lilv_free(path);
    return result;
}

// ---- LV2 -------------------------------------------------------------------------------------

// Features a UI may require that this host gives (those that only describe the UI included).
const std::set<std::string>& givenFeatures() {
    // A name listed here only keeps chooseLv2Ui from refusing the UI. What the UI can really use
    // must also be put in the list by buildFeatures, so a new feature with data has to be added in
    // both places.
    static const std::set<std::string> features{
        LV2_URID__map,        LV2_URID__unmap,          LV2_OPTIONS__options,  LV2_UI__parent,
        LV2_UI__resize,       LV2_UI__portMap,          LV2_UI__touch,         LV2_UI__idleInterface,
        LV2_UI__noUserResize, LV2_UI__fixedSize,        LV2_INSTANCE_ACCESS_URI, LV2_DATA_ACCESS_URI,
        "http://lv2plug.in/ns/lv2core#isLive"};
    return features;
}

// The plug-in's X11 UI as its bundle describes it.
struct Lv2UiChoice {
    std::string uri, binary, bundle;
    bool resizable = true;
    bool wantsInstance = false;  // instance-access or data-access listed
    std::string why;             // set when there is none to show
};

// Picks the first X11 UI in lilv's order and copies all that start() needs into strings, so
// nothing of lilv's is referred to once the lock is gone. A non-empty why means that no editor can
// be shown, whatever the other fields hold. The world's mutex is held to the end because the
// queries and the loading of resources work on the shared world.
Lv2UiChoice chooseLv2Ui(const Lv2PlugIn& plugIn) {
    Lv2UiChoice choice;
    Lv2World& world = *plugIn.world;
    std::lock_guard<std::mutex> lock(world.mutex());
    LilvWorld* w = world.world();
    LilvUIs* uis = lilv_plugin_get_uis(plugIn.plugin);
    const LilvNode* x11 = world.node(LV2_UI__X11UI);
    const LilvNode* required = world.node(LV2_CORE__requiredFeature);
    const LilvNode* optional = world.node(LV2_CORE__optionalFeature);
    std::vector<std::string> others;
    const LilvUI* chosen = nullptr;
    LILV_FOREACH(uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        // Brings in the data linked to the UI's URI, which the search for required and optional
        // features below can then find.
        lilv_world_load_resource(w, lilv_ui_get_uri(ui));
        if (lilv_ui_is_a(ui, x11)) {
            chosen = ui;
            break;
        }
        const LilvNodes* classes = lilv_ui_get_classes(ui);
        // Kept only for the message: with no X11 UI found, the first class collected here is named
        // as the reason.
        LILV_FOREACH(nodes, c, classes) others.push_back(lilv_node_as_uri(lilv_nodes_get(classes, c)));
    }
    if (chosen == nullptr) {
        choice.why = others.empty() ? "it has no UI" : "its UI is a " + others.front() + ", not embedded here";
        lilv_uis_free(uis);
        return choice;
    }
    // This node and the chosen UI belong to the uis collection, so the collection is freed only
    // after the feature search that still uses the URI.
    const LilvNode* uri = lilv_ui_get_uri(chosen);
    choice.uri = lilv_node_as_uri(uri);
    choice.binary = pathOfFileUri(lilv_ui_get_binary_uri(chosen));
    choice.bundle = pathOfFileUri(lilv_ui_get_bundle_uri(chosen));
    // LV2 bundle paths are passed to a UI with a trailing slash, so that it can append file names
    // directly.
    if (!choice.bundle.empty() && choice.bundle.back() != '/') choice.bundle += '/';
    for (const LilvNode* predicate : {required, optional}) {
        LilvNodes* features = lilv_world_find_nodes(w, uri, predicate, nullptr);
        LILV_FOREACH(nodes, f, features) {
            const LilvNode* feature = lilv_nodes_get(features, f);
            if (!lilv_node_is_uri(feature)) continue;
            const std::string name = lilv_node_as_uri(feature);
            if (name == LV2_UI__noUserResize || name == LV2_UI__fixedSize) choice.resizable = false;
            if (name == LV2_INSTANCE_ACCESS_URI || name == LV2_DATA_ACCESS_URI) choice.wantsInstance = true;
            // Only a required feature can rule the UI out, and the first one not given is the one
            // reported. An optional feature still counts for the two flags above: fixedSize listed
            // as optional also makes the editor not resizable.
            if (predicate == required && givenFeatures().count(name) == 0 && choice.why.empty())
                choice.why = "its UI requires " + name;
        }
        lilv_nodes_free(features);
    }
    lilv_uis_free(uis);
    if (choice.why.empty() && choice.binary.empty()) choice.why = "its UI names no library";
    // Checked before any dlopen: start() gives up as soon as why is set, so a library refused here
    // is never loaded, and its code never runs.
    if (choice.why.empty() && !trustedForCode(choice.binary))
        choice.why = "its UI's library " + choice.binary + " is missing, or others may write to it or a folder above it";
    return choice;
}

// UI libraries stay loaded: a UI's library may leave threads or handlers behind that an unload
// would pull the code from under, and the next editor of the plug-in loads nothing again.
void* uiLibrary(const std::string& path, std::string* why) {
    // The map has no lock, so calls have to stay on one thread. Only successful loads are stored;
    // after a failure the next call tries dlopen again.
    static std::map<std::string, void*> loaded;
    auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, rather than in the middle of
    // a later call. RTLD_LOCAL keeps the library's symbols from being used to resolve those of
    // libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *why = std::string("its UI's library does not load: ") + dlerror();
        return nullptr;
    }
    loaded.emplace(path, library);
    return library;
}

// The handle is the world's own Lv2Urids, the same table buildFeatures takes its option keys from,
// so ids agree between the options and what the UI maps itself.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lv2Urids*>(handle)->map(uri); }
const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id) { return static_cast<Lv2Urids*>(handle)->unmap(id); }

// An LV2 UI living in the parent window. The UI is given this object's address as controller and
// as feature handle, and pointers to several members, so the editor must not be moved or copied
// while the UI exists. The unit and its plug-in description are held by reference and must outlive
// it.
class Lv2Editor final : public PluginEditor {
public:
    Lv2Editor(LV2EffectUnit& unit, Handlers handlers) : mUnit(unit), mPlugIn(unit.plugIn()), mHandlers(std::move(handlers)) {
        mShown.assign(mPlugIn.ports.size(), NAN);
    }

    // May return false at any step without cleaning up: the destructor checks what was made,
    // including a UI that was instantiated but gave no widget. The order matters, since the
    // features, the generation and the display must be ready before instantiate, which can already
    // call back into this object.
    bool start(uint64_t parent, std::string* why) {
        const Lv2UiChoice choice = chooseLv2Ui(mPlugIn);
        if (!choice.why.empty()) {
            *why = choice.why;
            return false;
        }
        mResizable = choice.resizable;
        void* library = uiLibrary(choice.binary, why);
        if (library == nullptr) return false;
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        // A library without the entry point skips the loop and ends in the error below. The
        // descriptor list ends at the first null; the limit of 256 stops a library that never
        // returns one.
        for (uint32_t i = 0; entry && !mDescriptor && i < 256; ++i) {
            const LV2UI_Descriptor* d = entry(i);
            if (d == nullptr) break;
            if (d->URI && choice.uri == d->URI) mDescriptor = d;
        }
        if (mDescriptor == nullptr || mDescriptor->instantiate == nullptr || mDescriptor->cleanup == nullptr) {
            *why = "its UI's library has no descriptor for " + choice.uri;
            return false;
        }
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr) {
            *why = "no X display";
            return false;
        }
        buildFeatures(parent, choice.wantsInstance);
        // Read before instantiate, so an instance replaced while the UI is being made shows up as
        // a different number at the first idle().
        mGeneration = mUnit.instanceGeneration();
        mUsesInstance = choice.wantsInstance;
        LV2UI_Widget widget = nullptr;
        mUi = mDescriptor->instantiate(mDescriptor, mPlugIn.key.c_str(), choice.bundle.c_str(), &Lv2Editor::write, this,
                                       &widget, mFeatures.data());
        if (mUi == nullptr || widget == nullptr) {
            *why = "its UI did not come up";
            return false;
        }
        mWidget = Window(reinterpret_cast<uintptr_t>(widget));
        if (mDescriptor->extension_data) {
            mIdle = static_cast<const LV2UI_Idle_Interface*>(mDescriptor->extension_data(LV2_UI__idleInterface));
            mUiResize = static_cast<const LV2UI_Resize*>(mDescriptor->extension_data(LV2_UI__resize));
        }
        // The UI's own window: its size changes are followed as well as those it announces.
        XSelectInput(mDisplay, mWidget, StructureNotifyMask);
        // A size the UI announced during instantiate is already in mSize and wins; only without
        // one is the window itself asked.
        if (mSize.width == 0 || mSize.height == 0) {
            Window root;
            int x, y;
            unsigned width = 0, height = 0, border, depth;
            if (XGetGeometry(mDisplay, mWidget, &root, &x, &y, &width, &height, &border, &depth))
                mSize = {std::min(width, kMaxEditorSide), std::min(height, kMaxEditorSide)};
        }
        XFlush(mDisplay);
        // Until here announcedSize only records sizes; from now on it also calls the resized
        // handler.
        mStarted = true;
        // Every control's value as the unit holds it now.
        sendChangedValues();
        return true;
    }

    ~Lv2Editor() override {
        // The UI goes first, while its features and the parts of this object it points to still
        // exist. Its descriptor is still valid because uiLibrary never unloads.
        if (mUi) mDescriptor->cleanup(mUi);
        if (mDisplay) XCloseDisplay(mDisplay);
    }

    EditorSize size() const override { return mSize; }
    bool resizable() const override { return mResizable; }

    void setSize(EditorSize size) override {
        // A size out of range is dropped, not clamped, and the limit itself is accepted.
        if (!mResizable || size.width == 0 || size.height == 0 || size.width > kMaxEditorSide ||
            size.height > kMaxEditorSide)
            return;
        // Stored before the window is resized: the ConfigureNotify that follows, or a UI that
        // announces the same size in answer, then equals mSize and does not reach the resized
        // handler.
        mSize = size;
        XResizeWindow(mDisplay, mWidget, size.width, size.height);
        XFlush(mDisplay);
        if (mUiResize && mUiResize->ui_resize) mUiResize->ui_resize(mUiResize->handle, int(size.width), int(size.height));
    }

    void parameterChangedFromProgram(AudioUnitParameterID id, AudioUnitParameterValue value) override {
        // The parameter id is used directly as the port index, here and in write().
        if (id >= mPlugIn.ports.size() || mPlugIn.ports[id].kind != Lv2Port::ControlIn) return;
        if (mShown[id] == value) return;
        mShown[id] = value;
        portEvent(id, value);
    }

    void idle() override {
        // Comes before any call into the UI, which may hold a handle to the replaced instance.
        // After closed() nothing of this object is touched, here and at the end of idle().
        if (mUsesInstance && mUnit.instanceGeneration() != mGeneration) {
            // The instance the UI holds is gone: the program opens the editor again.
            if (mHandlers.closed) mHandlers.closed();
            return;
        }
        sendChangedValues();
        // XPending keeps XNextEvent from blocking the thread. The loop goes on using the display
        // after resized(), so that handler must not destroy the editor.
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == mWidget) {
                const EditorSize now{uint32_t(std::clamp(event.xconfigure.width, 1, int(kMaxEditorSide))),
                                     uint32_t(std::clamp(event.xconfigure.height, 1, int(kMaxEditorSide)))};
                if (now.width != mSize.width || now.height != mSize.height) {
                    mSize = now;
                    if (mHandlers.resized) mHandlers.resized(now);
                }
            }
        }
        if (mIdle && mIdle->idle && mIdle->idle(mUi) != 0) {
            // The UI asks to be closed.
            if (mHandlers.closed) mHandlers.closed();
            return;
        }
    }

private:
    // Fills the structures the UI is given. They are members, not locals, because the UI may keep
    // the pointers for as long as it lives.
    void buildFeatures(uint64_t parent, bool wantsInstance) {
        Lv2Urids& urids = mPlugIn.world->urids();
        mMap = {&urids, &mapUri};
        mUnmap = {&urids, &unmapUri};
        mRate = float(mUnit.instanceRate());
        // Follows from the whole milliseconds of the interval: a 60 Hz screen gives 16 ms and so
        // 62.5 updates a second.
        mUpdateRate = 1000.0f / float(idleIntervalMs());
        const uint32_t floatType = urids.map(LV2_ATOM__Float);
        mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &mRate};
        mOptions[1] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__updateRate), sizeof(float), floatType, &mUpdateRate};
        mOptions[2] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__scaleFactor), sizeof(float), floatType, &mScale};
        // An entry with key 0 and a null value ends the options array.
        mOptions[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mHostResize = {this, &Lv2Editor::announcedSize};
        mPortMap = {this, &Lv2Editor::portIndex};
        // Does nothing, but a UI that requires or calls touch finds a valid function.
        mTouch = {this, [](LV2UI_Feature_Handle, uint32_t, bool) {}};
        mFeatureList = {{LV2_URID__map, &mMap},
                        {LV2_URID__unmap, &mUnmap},
                        {LV2_OPTIONS__options, mOptions},
                        {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))},
                        {LV2_UI__resize, &mHostResize},
                        {LV2_UI__portMap, &mPortMap},
                        {LV2_UI__touch, &mTouch},
                        {LV2_UI__idleInterface, nullptr}};
        if (wantsInstance) {
            // Without an instance or its extension_data the feature is left out rather than passed
            // with a null pointer.
            if (LV2_Handle handle = mUnit.firstInstanceHandle()) mFeatureList.push_back({LV2_INSTANCE_ACCESS_URI, handle});
            const LV2_Descriptor* descriptor = mUnit.firstInstanceDescriptor();
            mDataAccess.data_access = descriptor ? descriptor->extension_data : nullptr;
            if (mDataAccess.data_access) mFeatureList.push_back({LV2_DATA_ACCESS_URI, &mDataAccess});
        }
        // The addresses are taken only after the last push_back, since a growing vector would move
        // the entries. The null pointer added afterwards ends the list for the UI.
        for (auto& f : mFeatureList) mFeatures.push_back(&f);
        mFeatures.push_back(nullptr);
    }

    void portEvent(uint32_t port, float value) {
        // Protocol 0 is LV2's plain float value for a control port; its size is always that of one
        // float.
        if (mDescriptor->port_event) mDescriptor->port_event(mUi, port, sizeof value, 0, &value);
    }

    void sendChangedValues() {
        for (const auto& p : mPlugIn.ports) {
            if (p.enabled) continue;
            float value = 0;
            // mShown starts as NaN, which equals nothing, so the first pass sends each control
            // whose value can be read. Later passes send only what differs.
            if (!mUnit.controlValue(p.index, &value) || mShown[p.index] == value) continue;
            mShown[p.index] = value;
            portEvent(p.index, value);
        }
    }

    // The UI moved a control: the unit's parameter, heard by every listener of this process.
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        auto* self = static_cast<Lv2Editor*>(controller);
        if (port >= self->mPlugIn.ports.size() || buffer == nullptr) return;
        const Lv2Port& p = self->mPlugIn.ports[port];
        // Anything but a plain float is dropped; noEditor is used here just for its once-only
        // message.
        if (protocol != 0 || size != sizeof(float)) {
            noEditor(self->mPlugIn.key, "events its UI sends to atom ports are not delivered");
            return;
        }
        if (p.kind != Lv2Port::ControlIn || p.enabled) return;
        float value;
        // The buffer is only a void pointer, so the float is copied out instead of read through a
        // cast.
        std::memcpy(&value, buffer, sizeof value);
        // std::clamp would let a NaN through, since each comparison with it is false.
        if (!std::isfinite(value)) return;
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        AudioUnit unit = self->mUnit.handle();
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, port, &info, &infoSize) !=
            noErr)
            return;
        // With this flag the caller owns the names. Only the range is needed, so they are released
        // at once.
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0) {
            if (info.cfNameString) CFRelease(info.cfNameString);
            if (info.unitName) CFRelease(info.unitName);
        }
        value = std::clamp(value, info.minValue, info.maxValue);
        // Recorded before the set, and after the clamp: with a range of 0 to 1, a written 1.2 is
        // noted as 1. When the change comes back through a listener or the next sendChangedValues,
        // it equals this and is not sent to the UI again.
        self->mShown[port] = value;
        const AudioUnitParameter parameter{unit, port, kAudioUnitScope_Global, 0};
        AUParameterSet(nullptr, nullptr, &parameter, value, 0);
    }

    static int announcedSize(LV2UI_Feature_Handle handle, int width, int height) {
        auto* self = static_cast<Lv2Editor*>(handle);
        // Tested while still signed: a width of -1 would turn into 4294967295 and be cut to the
        // maximum as if it were meant. A non-zero return tells the UI that its size was refused.
        if (width <= 0 || height <= 0) return 1;
        const EditorSize now{std::min(uint32_t(width), kMaxEditorSide), std::min(uint32_t(height), kMaxEditorSide)};
        if (now.width == self->mSize.width && now.height == self->mSize.height) return 0;
        self->mSize = now;
        if (self->mStarted && self->mHandlers.resized) self->mHandlers.resized(now);
        return 0;
    }

    static uint32_t portIndex(LV2UI_Feature_Handle handle, const char* symbol) {
        auto* self = static_cast<Lv2Editor*>(handle);
        for (const auto& p : self->mPlugIn.ports)
            if (symbol && p.symbol == symbol) return p.index;
        // Also the answer for a null symbol, which matches no port.
        return LV2UI_INVALID_PORT_INDEX;
    }

    LV2EffectUnit& mUnit;
    const Lv2PlugIn& mPlugIn;
    Handlers mHandlers;
    const LV2UI_Descriptor* mDescriptor = nullptr;
    LV2UI_Handle mUi = nullptr;
    Display* mDisplay = nullptr;  // this editor's own connection: its UI window's events
    Window mWidget = 0;
    const LV2UI_Idle_Interface* mIdle = nullptr;
    const LV2UI_Resize* mUiResize = nullptr;
    EditorSize mSize;
    bool mResizable = true, mStarted = false, mUsesInstance = false;
    uint64_t mGeneration = 0;
    std::vector<float> mShown;  // by port index: the value the UI shows (NaN: none sent yet)
    LV2_URID_Map mMap{};
    LV2_URID_Unmap mUnmap{};
    // The options point at these three, so they must stay in place and hold their values before
    // instantiate reads them.
    float mRate = 0, mUpdateRate = 60, mScale = 1;
    LV2_Options_Option mOptions[4]{};
    LV2UI_Resize mHostResize{};
    LV2UI_Port_Map mPortMap{};
    LV2UI_Touch mTouch{};
    LV2_Extension_Data_Feature mDataAccess{};
    // mFeatures points into mFeatureList, so nothing may be added to the latter once buildFeatures
    // has finished.
    std::vector<LV2_Feature> mFeatureList;
    std::vector<const LV2_Feature*> mFeatures;
};

// ---- VST3 ------------------------------------------------------------------------------------

class Vst3Editor final : public PluginEditor {
public:
    Vst3Editor(const AudioComponentEditorInterface& editors, Handlers handlers)
        : mEditors(editors), mHandlers(std::move(handlers)) {}

    bool start(AudioComponentPlugInInstance* instance, uint64_t parent, std::string* why) {
        uint32_t width = 0, height = 0;
        int32_t resizable = 0;
        mEditor = mEditors.open(instance, parent, &Vst3Editor::resizedByPlugIn, this, &width, &height, &resizable);
        if (mEditor == nullptr) {
            *why = "its view did not come up";
            return false;
        }
        // A view that reports 0 gets a side of 1, so size() never returns an empty size after a
        // successful start.
        mSize = {std::clamp<uint32_t>(width, 1, kMaxEditorSide), std::clamp<uint32_t>(height, 1, kMaxEditorSide)};
        mResizable = resizable != 0;
        // Drops any report made during open: the size open returned is the one in use.
        mPending.store(false);
        return true;
    }

    ~Vst3Editor() override {
        if (mEditor) mEditors.close(mEditor);
    }

    EditorSize size() const override { return mSize; }
    bool resizable() const override { return mResizable; }
    void setSize(EditorSize size) override {
        if (!mResizable || size.width == 0 || size.height == 0 || size.width > kMaxEditorSide ||
            size.height > kMaxEditorSide)
            return;
        // Set first, so that a report of this same size is found equal in idle() and not passed
        // on.
        mSize = size;
        mEditors.setSize(mEditor, size.width, size.height);
    }
    // The module's controller shows the processor's values (the host's included) by itself.
    void parameterChangedFromProgram(AudioUnitParameterID, AudioUnitParameterValue) override {}

    void idle() override {
        // The flag is cleared before the sizes are read, so a report arriving in between sets it
        // again and is handled at the next idle. Several reports between two idles become one:
        // after 300x200 and then 400x300, only 400x300 is passed on.
        if (!mPending.exchange(false)) return;
        const EditorSize now{mWidth.load(), mHeight.load()};
        if (now.width == mSize.width && now.height == mSize.height) return;
        mSize = now;
        if (mHandlers.resized) mHandlers.resized(now);
    }

private:
    // The module's message thread: kept for the next idle on the main thread.
    static void resizedByPlugIn(void* context, uint32_t width, uint32_t height) {
        auto* self = static_cast<Vst3Editor*>(context);
        if (width == 0 || height == 0) return;
        // Both sides are stored before the flag, so an idle() that sees the flag also sees these
        // values.
        self->mWidth.store(std::min(width, kMaxEditorSide));
        self->mHeight.store(std::min(height, kMaxEditorSide));
        self->mPending.store(true);
    }

    const AudioComponentEditorInterface& mEditors;
    Handlers mHandlers;
    AudioComponentEditor* mEditor = nullptr;
    EditorSize mSize;
    bool mResizable = false;
    std::atomic<uint32_t> mWidth{0}, mHeight{0};
    std::atomic<bool> mPending{false};
};

std::string nameOf(AudioUnitBase& unit) {
    const Component* component = unit.component();
    return component ? component->name : std::string("an effect");
}

}  // namespace

// Tells whether an editor could be opened, without opening one or loading a UI library, so open()
// can still fail after a true. A null unit or one of another type matches neither cast and gives
// false.
bool PluginEditor::available(AudioUnit unit) {
    auto* base = unit ? AudioUnitBase::from(unit) : nullptr;
    if (auto* lv2 = dynamic_cast<LV2EffectUnit*>(base)) {
        const Lv2UiChoice choice = chooseLv2Ui(lv2->plugIn());
        if (!choice.why.empty()) noEditor(lv2->plugIn().key, choice.why);
        return choice.why.empty();
    }
    if (auto* plugIn = dynamic_cast<PlugInUnit*>(base)) {
        const AudioComponentEditorInterface* editors = vst3Editors(plugIn->table());
        const bool has = editors && editors->hasEditor(plugIn->plugInInstance()) != 0;
        if (!has) noEditor(nameOf(*base), editors ? "it has no view" : "its host module shows no views");
        return has;
    }
    return false;
}

std::unique_ptr<PluginEditor> PluginEditor::open(AudioUnit unit, uint64_t parent, Handlers handlers, std::string* why) {
    std::string reason;
    // Lets the code below write a reason unconditionally; it is needed for the log even when the
    // caller does not want it.
    if (why == nullptr) why = &reason;
    auto* base = unit ? AudioUnitBase::from(unit) : nullptr;
    // X window ids fit in 32 bits and 0 means no window, so any other value cannot be a parent.
    if (parent == 0 || parent > 0xffffffffu) {
        *why = "no parent window";
        return nullptr;
    }
    keepXErrorsHarmless();
    if (auto* lv2 = dynamic_cast<LV2EffectUnit*>(base)) {
        auto editor = std::make_unique<Lv2Editor>(*lv2, std::move(handlers));
        // On failure the unique_ptr destroys the editor, which undoes whatever start() had made.
        if (editor->start(parent, why)) return editor;
        noEditor(lv2->plugIn().key, *why);
        return nullptr;
    }
    if (auto* plugIn = dynamic_cast<PlugInUnit*>(base)) {
        if (const AudioComponentEditorInterface* editors = vst3Editors(plugIn->table())) {
            auto editor = std::make_unique<Vst3Editor>(*editors, std::move(handlers));
            if (editor->start(plugIn->plugInInstance(), parent, why)) return editor;
        } else {
            *why = "its host module shows no views";
        }
        // Reached with a reason from start() as well as without a table of view functions.
        noEditor(nameOf(*base), *why);
        return nullptr;
    }
    *why = "its code is the program's own";
    return nullptr;
}

int idleIntervalMs() {
    // Worked out at the first call and kept, so a refresh rate changed later is not followed.
    static const int interval = [] {
        short rate = 0;
        if (Display* display = XOpenDisplay(nullptr)) {
            int event = 0, error = 0;
            if (XRRQueryExtension(display, &event, &error)) {
                if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, DefaultRootWindow(display))) {
                    rate = XRRConfigCurrentRate(config);
                    XRRFreeScreenConfigInfo(config);
                }
            }
            XCloseDisplay(display);
        }
        // The lower limit also covers the 0 left when there is no display or no RandR, and so
        // keeps the division valid. Whole milliseconds: 144 Hz gives 6, 60 Hz gives 16, and a rate
        // outside 10 to 500 falls back to 16.
        return rate >= 10 && rate <= 500 ? std::max(1, 1000 / rate) : 1000 / 60;
    }();
    return interval;
}

}  // namespace EffectHostEditors
