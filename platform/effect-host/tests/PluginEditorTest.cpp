// The plug-ins' own editors in an X server of the test's own (Xvfb): ZamEQ2 as LV2 (ui:X11UI) and
// as VST3, made in this process as an effect host makes them, each shown in a window of the test.
// Judged on the server's pixels (screenshots in TESSARO_SCREENSHOT_DIR) and its window tree.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/HostedEditors.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/ComponentName.h"
#include "audio-toolbox/tests/DesktopPlugInFolders.h"
#include "core-audio/Simulation.h"
#include "effect-host/EditorHost.h"
#include "effect-host/PluginEditor.h"
#include "audio-toolbox/EffectEditorWire.h"
#include "core-audio-kit/CoreAudioKit.h"
#include "effect-host/tests/InProcessEditorLink.h"
#include "portable-core/tests/HelperProcess.h"
#include "portable-core/tests/SourceTree.h"

// The test shows third-party plug-ins' UIs in its own process (in the program they run in
// their effect hosts): what those libraries keep is theirs, and their frames cannot be named once
// they are unloaded, so leak reports are off for this program; every other check stays on.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" int __lsan_is_turned_off() { return 1; }
#endif
#endif

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would meet GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace EffectHostEditors;

namespace {

using desktopplugins::Folder;
using desktopplugins::effectNamed;

constexpr double kRate = 48000;

// Xvfb on a display number it picks, for the whole program.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x900x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // It ends with the test however the test ends (a sanitizer's stop included), so no
        // server is left holding ctest's output.
        const pid_t test = getpid();
        mPid = fork();
        if (mPid == 0) {
            HelperProcess::EndWithTest(test);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (mPid < 0) mPid = 0;
        close(fds[1]);
        std::string number;
        char c;
        while (mPid && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) {
            display = ":" + number;
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~XServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    std::string display;

private:
    pid_t mPid = 0;
};

XServer& server() {
    static XServer s;
    return s;
}

// An initialised stereo unit at 48 kHz.
struct Unit {
    explicit Unit(AudioComponent component) {
        if (AudioComponentInstanceNew(component, &unit) != noErr) return;
        const AudioStreamBasicDescription format{kRate, kAudioFormatLinearPCM,
                                                 kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                     kAudioFormatFlagIsNonInterleaved,
                                                 4, 1, 4, 2, 32, 0};
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
        initialized = AudioUnitInitialize(unit);
    }
    ~Unit() {
        if (unit) AudioComponentInstanceDispose(unit);
    }
    AudioUnit unit = nullptr;
    OSStatus initialized = -1;
};

// The test's window: what the program's editor window is to a host.
struct ParentWindow {
    explicit ParentWindow(Display* d) : display(d) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 700, 0, 0, 0xffffff);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~ParentWindow() {
        if (window) XDestroyWindow(display, window);
        XSync(display, False);
    }
    std::vector<Window> children() const {
        Window root, parent, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(display, window, &root, &parent, &list, &count)) result.assign(list, list + count);
        if (list) XFree(list);
        return result;
    }
    Display* display;
    Window window = 0;
};

// Serves the editor as the host's main loop does, for a while.
void serve(PluginEditor& editor, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        editor.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(idleIntervalMs()));
    }
}

// What the screen shows of the window's area (its children's drawing included).
QImage grab(Display* display, Window window, EditorSize size) {
    XSync(display, False);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, size.width, size.height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    QImage copy = QImage(reinterpret_cast<const uchar*>(image->data), int(size.width), int(size.height),
                         image->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    XDestroyImage(image);
    return copy;
}

void save(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR");
    const fs::path dir = folder && *folder ? fs::path(folder) : fs::path("screenshots");
    fs::create_directories(dir);
    image.save(QString::fromStdString((dir / (name + ".png")).string()));
}

int colours(const QImage& image) {
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() > 1000) return int(seen.size());
        }
    return int(seen.size());
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The parameter of that name and its largest value.
bool parameterNamed(AudioUnit unit, const std::string& name, AudioUnitParameterID* id, float* maxValue) {
    UInt32 size = 0;
    AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr);
    std::vector<AudioUnitParameterID> ids(size / 4);
    if (size) AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    for (auto candidate : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, candidate, &info, &infoSize);
        if (std::string(info.name) == name) {
            *id = candidate;
            *maxValue = info.maxValue;
            return true;
        }
    }
    return false;
}

class PluginEditors : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is needed";
        if (server().display.empty()) GTEST_SKIP() << "Xvfb did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }
    Display* display = nullptr;
};

// Each format's view: its own pixels at its own size in the window, a value the program sets
// drawn, nothing left in the window once closed.
TEST_F(PluginEditors, ZamEq2ShowsItsOwnEditorBothWays) {
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamEQ2.lv2"});
    Folder vst3("VST3_PATH", "/usr/lib/vst3", {"ZamEQ2.vst3"});
    if (!lv2.missing.empty() || !vst3.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    // "Boost/Cut 1" is set by the program: the lower left knob and the curve are redrawn.
    for (const char* format : {"LV2", "VST3"}) {
        struct {
            const char* format;
        } c{format};
        SCOPED_TRACE(c.format);
        AudioComponent component = effectNamed("ZamEQ2", c.format);
        ASSERT_NE(component, nullptr);
        Unit unit(component);
        ASSERT_EQ(unit.initialized, noErr);
        EXPECT_TRUE(PluginEditor::available(unit.unit));
        ParentWindow parent(display);
        std::vector<EditorSize> resizes;
        std::string why;
        auto editor = PluginEditor::open(unit.unit, parent.window,
                                         {[&](EditorSize s) { resizes.push_back(s); }, [] {}}, &why);
        ASSERT_NE(editor, nullptr) << why;
        serve(*editor, std::chrono::milliseconds(800));
        const EditorSize size = editor->size();
        EXPECT_GT(size.width, 100u);
        EXPECT_GT(size.height, 100u);
        EXPECT_FALSE(editor->resizable());  // ZamEQ2 has a view of one size
        // The view is the window's one child, of the size the editor tells.
        const auto children = parent.children();
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, children[0], &attributes);
        EXPECT_EQ(uint32_t(attributes.width), size.width);
        EXPECT_EQ(uint32_t(attributes.height), size.height);

        const std::string name = std::string("plugin-editor-zameq2-") + (c.format[0] == 'L' ? "lv2" : "vst3");
        const QImage before = grab(display, parent.window, size);
        save(before, name);
        EXPECT_GT(colours(before), 50) << "the window shows no drawing of the plug-in's";

        // A value the program sets redraws the view.
        AudioUnitParameterID shown = 0;
        float value = 0;
        ASSERT_TRUE(parameterNamed(unit.unit, "Boost/Cut 1", &shown, &value));
        ASSERT_EQ(AudioUnitSetParameter(unit.unit, shown, kAudioUnitScope_Global, 0, value, 0), noErr);
        editor->parameterChangedFromProgram(shown, value);
        serve(*editor, std::chrono::milliseconds(500));
        const QImage after = grab(display, parent.window, size);
        save(after, name + "-set-from-program");
        EXPECT_GT(differingPixels(before, after), 100) << "the view did not draw the program's value";

        editor.reset();
        XSync(display, False);
        EXPECT_TRUE(parent.children().empty());
    }
}

// Opened and closed again and again, and once after its window was destroyed under it: the
// process stays, and nothing of the view stays in the window.
TEST_F(PluginEditors, Lv2EditorOpensAndClosesCleanly) {
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamEQ2.lv2"});
    if (!lv2.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    AudioComponent component = effectNamed("ZamEQ2", "LV2");
    ASSERT_NE(component, nullptr);
    Unit unit(component);
    ParentWindow parent(display);
    for (int i = 0; i < 50; ++i) {
        std::string why;
        auto editor = PluginEditor::open(unit.unit, parent.window, {}, &why);
        ASSERT_NE(editor, nullptr) << why << " (open " << i << ")";
        editor->idle();
        editor.reset();
        XSync(display, False);
        ASSERT_TRUE(parent.children().empty()) << "open " << i;
    }
    auto doomed = std::make_unique<ParentWindow>(display);
    auto editor = PluginEditor::open(unit.unit, doomed->window, {}, nullptr);
    ASSERT_NE(editor, nullptr);
    serve(*editor, std::chrono::milliseconds(100));
    doomed.reset();  // the program's window gone before the view let go of it
    serve(*editor, std::chrono::milliseconds(100));
    editor.reset();
}

// What has no view of its own here gets none, and the host says so to the program.
TEST_F(PluginEditors, WithoutAnX11UiThereIsNoEditor) {
    setenv("LV2_PATH", PathFromProgram(TEST_EQUALISER_LV2_FOLDER).c_str(), 1);
    AudioToolboxSimulation::reset();
    AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    AudioComponent component = nullptr;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c && !component; c = AudioComponentFindNext(c, &fx)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (AudioInstalledPlugIns::formatOf(d) == "LV2") component = c;
    }
    ASSERT_NE(component, nullptr);
    Unit unit(component);
    EXPECT_FALSE(PluginEditor::available(unit.unit));
    ParentWindow parent(display);
    std::string why;
    EXPECT_EQ(PluginEditor::open(unit.unit, parent.window, {}, &why), nullptr);
    EXPECT_EQ(why, "it has no UI");

    std::vector<std::string> sent;
    EditorHost host([&](const std::string& m) { sent.push_back(m); }, [&](uint32_t) { return unit.unit; });
    host.announce(3);
    EXPECT_TRUE(host.handle(AudioToolboxInternal::EffectEditorWire::openMessage(7, 3, parent.window)));
    ASSERT_EQ(sent.size(), 2u);
    const auto available = AudioToolboxInternal::EffectEditorWire::read(sent[0]);
    ASSERT_TRUE(available);
    EXPECT_EQ(available->slot, 3u);
    EXPECT_FALSE(available->flag);
    const auto closed = AudioToolboxInternal::EffectEditorWire::read(sent[1]);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->editor, 7u);
    EXPECT_EQ(closed->why, AudioToolboxInternal::EffectEditorWire::ClosedWhy::NoEditor);
    EXPECT_EQ(host.timeoutMs(), -1);
    setenv("LV2_PATH", "", 1);
}

// The program's side: the editor window's custom view is the plug-in's own, drawn by the host
// (here in process, through the editor messages) into the view's native window at the plug-in's
// size, not the generic view; the view's end closes the plug-in's view in the host.
TEST_F(PluginEditors, TheCustomViewIsThePlugInsOwnAtItsSize) {
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamEQ2.lv2"});
    if (!lv2.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    AudioComponent component = effectNamed("ZamEQ2", "LV2");
    ASSERT_NE(component, nullptr);
    Unit unit(component);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "effect-host-editor-tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    InProcessEditorLink link;
    link.add(unit.unit);
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] { link.serve(); });
    pace.start(idleIntervalMs());
    // A loop of its own: the application's quit would close every window first.
    auto run = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };

    ASSERT_TRUE(AUEditorHasCustomView(unit.unit));
    std::unique_ptr<QWidget> view(AUEditorCreateCustomView(unit.unit, QSize(800, 600)));
    auto* hosted = qobject_cast<AUHostedEditorView*>(view.get());
    ASSERT_NE(hosted, nullptr);
    view->move(0, 0);
    view->show();
    run(1000);
    ASSERT_TRUE(hosted->isShown());
    EXPECT_FALSE(hosted->isResizable());
    EXPECT_EQ(link.openCount(), 1u);
    // The plug-in's size, not the one asked for.
    EXPECT_NE(view->size(), QSize(800, 600));
    const EditorSize size{uint32_t(view->width()), uint32_t(view->height())};
    save(grab(display, Window(view->winId()), size), "custom-view-zameq2-lv2");

    AUGenericView generic(unit.unit);
    generic.resize(view->size());
    static_cast<QWidget&>(generic).show();
    run(200);
    save(generic.grab().toImage().convertToFormat(QImage::Format_RGB32), "generic-view-zameq2-lv2");

    view.reset();
    run(100);
    EXPECT_EQ(link.openCount(), 0u);
}

// The whole path: an effect that runs in its effect host shows its own editor there, drawn into
// the program's view at the plug-in's size; a value the program sets reaches the host and is
// drawn; the host's death closes the view (the editor window then shows the generic view).
TEST_F(PluginEditors, AHostedEffectsEditorIsShownByItsHost) {
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamEQ2.lv2"});
    if (!lv2.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    std::string pattern = (fs::temp_directory_path() / "tessaro-editor-marks-XXXXXX").string();
    const fs::path marks = mkdtemp(pattern.data());
    AudioEffectGuard::setFolder(marks.string());
    AudioEffectHosts::setEnabled(true);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "effect-host-editor-tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    auto runUntil = [&](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    };
    {
        AudioComponent component = effectNamed("ZamEQ2", "LV2");
        ASSERT_NE(component, nullptr);
        Unit unit(component);
        ASSERT_EQ(unit.initialized, noErr);
        // Its host announces the editor once it made the effect, and renders it once configured.
        ASSERT_TRUE(runUntil(
            [&] { return AUEditorHasCustomView(unit.unit) && AudioToolboxSimulation::effectHostReady(unit.unit); },
            20000));
        const int host = AudioToolboxSimulation::effectHostProcess(unit.unit);
        ASSERT_GT(host, 0);
        ASSERT_NE(host, getpid());

        std::unique_ptr<QWidget> view(AUEditorCreateCustomView(unit.unit, QSize(800, 600)));
        auto* hosted = qobject_cast<AUHostedEditorView*>(view.get());
        ASSERT_NE(hosted, nullptr);
        bool closed = false;
        QObject::connect(hosted, &AUHostedEditorView::editorClosed, [&] { closed = true; });
        view->move(0, 0);
        view->show();
        ASSERT_TRUE(runUntil([&] { return hosted->isShown(); }, 10000));

        runUntil([] { return false; }, 800);  // its first frames
        EXPECT_NE(view->size(), QSize(800, 600));
        const EditorSize size{uint32_t(view->width()), uint32_t(view->height())};
        EXPECT_GT(size.width, 100u);
        EXPECT_GT(size.height, 100u);
        const QImage before = grab(display, Window(view->winId()), size);
        save(before, "hosted-editor-zameq2-lv2");
        EXPECT_GT(colours(before), 50) << "the view shows no drawing of the plug-in's";

        AudioUnitParameterID shown = 0;
        float value = 0;
        ASSERT_TRUE(parameterNamed(unit.unit, "Boost/Cut 1", &shown, &value));
        ASSERT_EQ(AudioUnitSetParameter(unit.unit, shown, kAudioUnitScope_Global, 0, value, 0), noErr);
        runUntil([] { return false; }, 1000);
        const QImage after = grab(display, Window(view->winId()), size);
        save(after, "hosted-editor-zameq2-lv2-set-from-program");
        EXPECT_GT(differingPixels(before, after), 100) << "the host's view did not draw the program's value";

        // The host ends (as in a crash of the plug-in): the view hears it, the program stays.
        kill(host, SIGKILL);
        EXPECT_TRUE(runUntil([&] { return closed; }, 10000));
        EXPECT_FALSE(hosted->isShown());
        view.reset();
    }
    AudioEffectHosts::endAll();
    AudioEffectHosts::setEnabled(false);
    AudioEffectGuard::setFolder("");
    fs::remove_all(marks);
}

}  // namespace
