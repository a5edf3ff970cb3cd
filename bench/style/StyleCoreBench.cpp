// The style engine's core on a window of 200 widgets styled from a folder of sheets (one per
// class, merges, an include and function calls): cold (collection and first application) and
// warm (re-application), beside QWidget::setStyleSheet of the same final plain text on an
// identical window. Also image lookups over a folder of 100 images, cached and uncached.
// Runs offscreen unless QT_QPA_PLATFORM says so.
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"
#include "style/core/QssCorePvt.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

constexpr int kWidgets = 200;
constexpr int kImages = 100;

QApplication& application()
{
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so all three
    // are static instead of living on the stack.
    static int argc = 1;
    static char name[] = "style-core-bench";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class Light : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return NQUStyle::themeLight; }
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return NQUStyle::scrollBarsAlways; }
};

// The constructor body creates the application before the Fixture is complete, so at exit the
// static Fixture in fixture() is destroyed first: the observer and the temporary folder go while
// QApplication still exists.
struct Fixture {
    QTemporaryDir root;
    QString qss, images;
    std::unique_ptr<NQUAppearanceObserver> observer{new NQUAppearanceObserver(std::make_unique<Light>())};

    Fixture()
    {
        application();
        qss = root.path() + QStringLiteral("/qss/");
        images = root.path() + QStringLiteral("/img/");
        QDir().mkpath(qss);
        QDir().mkpath(images);
        const auto write = [](const QString& path, const char* text) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
        };
        write(qss + "colors.qss.i", "## @accent = qtColor('#2060d0', lighter: 120)\n## @pad = 4\n");
        write(qss + "global.qss.def", "## @fg = qtColor('#202020')\n## @bg = osColor(colorControl)\n"
                                        "## @labelFont = '13px \"Sans\"'\n");
        write(qss + "QAbstractButton.qss",
              "## include \"colors\"\nQAbstractButton { color: @fg; padding: @pad px; }\n"
              "QAbstractButton:hover { color: @accent; }\n");
        // Draws on two sources of variables: @accent comes from the included colors.qss.i, @bg
        // from global.qss.def. The image called check is the check.png saved further down.
        write(qss + "QPushButton.qss",
              "## merge QAbstractButton\n## include \"colors\"\n"
              "QPushButton { background: @bg; border: 1px solid qtColor(@accent, darker: 130); border-radius: 4px;"
              " min-height: size(check, dim: height); image: url(check); }\n"
              "QPushButton:pressed { background: qtColor(@bg, darker: 120); }\n");
        write(qss + "QCheckBox.qss", "## merge QAbstractButton\nQCheckBox::indicator { image: url(check); }\n");
        write(qss + "QRadioButton.qss", "## merge\nQRadioButton { spacing: 6px; }\n");
        write(qss + "QLabel.qss", "## if @QT_OS_MAC\nQLabel { color: @fg; font: qtFont(@labelFont, format: all); }\n"
                                  "## endif\n");
        write(qss + "QSlider.qss", "## if @QT_APPEARANCE_INVERTED\nQSlider { height: 20px; }\n## else\n"
                                   "QSlider { height: 22px; }\n## endif\n");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        image.save(images + "check.png");
        for (int i = 0; i < kImages; ++i)
            image.save(images + QStringLiteral("icon%1.png").arg(i));
    }

    // Has to run before collectStyleSheets() or an image lookup, as it supplies the folders they
    // work on. The core gets a bare pointer to the observer, so the Fixture has to outlive it; the
    // static one in fixture() does.
    void configure(NQUStyleCore::QssCorePvt& core)
    {
        core.appearance = observer.get();
        core.qssPaths = {qss};
        core.imagePaths = {images};
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The widgets have no parent and are never shown; the vector owns them. With 200 widgets the five
// classes get 40 each, and the order is the same on every call, which lets BM_PlainSetStyleSheet
// match the widgets of two windows by index.
std::vector<std::unique_ptr<QWidget>> window()
{
    std::vector<std::unique_ptr<QWidget>> widgets;
    for (int i = 0; i < kWidgets; ++i) {
        switch (i % 5) {
        case 0: widgets.emplace_back(new QPushButton(QStringLiteral("Button"))); break;
        case 1: widgets.emplace_back(new QLabel(QStringLiteral("Label"))); break;
        case 2: widgets.emplace_back(new QCheckBox(QStringLiteral("Check"))); break;
        case 3: widgets.emplace_back(new QRadioButton(QStringLiteral("Radio"))); break;
        default: widgets.emplace_back(new QSlider(Qt::Horizontal)); break;
        }
    }
    return widgets;
}

void BM_ApplyCold(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Building the widgets and an empty core stays out of the time. Each iteration needs a new
        // pair, because a core that has collected its sheets or a widget that has been styled
        // would no longer be cold.
        state.PauseTiming();
        auto widgets = window();
        auto core = std::make_unique<NQUStyleCore::QssCorePvt>();
        f.configure(*core);
        state.ResumeTiming();
        core->collectStyleSheets();
        core->rebuildGlobalVariables(true);
        for (auto& w : widgets)
            core->applyQss(w.get());
        state.PauseTiming();
        widgets.clear();
        core.reset();
        state.ResumeTiming();
    }
    // With kIsRate and kInvert the counter becomes measured seconds divided by widgets styled. Ten
    // iterations taking 0.02 s give 0.02 / 2000 = 0.00001 s, that is 10 microseconds per widget.
    state.counters["per_widget_us"] =
        benchmark::Counter(double(state.iterations()) * kWidgets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ApplyWarm(benchmark::State& state)
{
    Fixture& f = fixture();
    NQUStyleCore::QssCorePvt core;
    f.configure(core);
    QString log;
    QTextStream stream(&log);
    core.diagnostics = &stream;
    core.collectStyleSheets();
    core.rebuildGlobalVariables(true);
    if (!log.isEmpty())
        fprintf(stderr, "%s\n", qPrintable(log));
    // stream and log are declared after core and so are destroyed before it. Clearing the pointer
    // keeps the core from holding a dead stream, and keeps logging out of the timed loop.
    core.diagnostics = nullptr;
    auto widgets = window();
    // This first application is the cold one, so it happens before the loop. Its results add up to
    // 200 only if each widget reports success; any other sum skips the benchmark instead of timing
    // a partly styled window.
    int applied = 0;
    for (auto& w : widgets)
        applied += core.applyQss(w.get());
    if (applied != kWidgets) {
        state.SkipWithError("not every widget was styled");
        return;
    }
    for (auto _ : state)
        for (auto& w : widgets)
            benchmark::DoNotOptimize(core.applyQss(w.get()));
    state.counters["per_widget_us"] =
        benchmark::Counter(double(state.iterations()) * kWidgets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Lets the core style one window, copies the resulting text of each widget, and then times Qt
// alone on a second window, so no engine work is in the loop.
void BM_PlainSetStyleSheet(benchmark::State& state)
{
    Fixture& f = fixture();
    NQUStyleCore::QssCorePvt core;
    f.configure(core);
    core.collectStyleSheets();
    core.rebuildGlobalVariables(true);
    auto styled = window();
    QStringList texts;
    for (auto& w : styled) {
        core.applyQss(w.get());
        texts << w->styleSheet();
        if (texts.last().isEmpty()) {
            state.SkipWithError("a widget has no sheet");
            return;
        }
    }
    auto widgets = window();
    for (auto _ : state) {
        for (int i = 0; i < kWidgets; ++i) {
            // Clearing first means the next call gives a sheet to a widget that has none, rather
            // than replacing the same text. Both calls are timed.
            widgets[i]->setStyleSheet(QString());
            widgets[i]->setStyleSheet(texts.at(i));
        }
    }
    state.counters["per_widget_us"] =
        benchmark::Counter(double(state.iterations()) * kWidgets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ImageLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    NQUStyleCore::QssCorePvt core;
    f.configure(core);
    const bool cached = state.range(0);
    for (auto _ : state) {
        // The clear is inside the timed part, so the uncached figure includes it, once per 100
        // lookups.
        if (!cached)
            core.imageCache.clear();
        for (int i = 0; i < kImages; ++i)
            benchmark::DoNotOptimize(core.resolveImageURI(nullptr, QStringLiteral("icon%1").arg(i), QString(), 8));
    }
    state.SetLabel(cached ? "cached" : "uncached");
    state.counters["per_lookup_us"] =
        benchmark::Counter(double(state.iterations()) * kImages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ApplyCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSetStyleSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageLookup)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
