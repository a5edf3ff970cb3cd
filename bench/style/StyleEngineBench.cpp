// The whole style engine with its built-in sheets on a window of 200 widgets of the built-in
// classes: cold (init, start, first show with its polish) and warm (rebuildGlobalVariables and
// the repolish it triggers), beside QWidget::setStyleSheet of the engine's final plain sheets
// on an identical window without the engine. Per-widget times are in per_widget.
// Runs offscreen unless QT_QPA_PLATFORM says so.
#include "style/StyleCore.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"
#include "style/core/QssCorePvt.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabWidget>

#include <memory>

namespace {

constexpr int kWidgets = 200;

class Dark : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return NQUStyle::themeDark; }
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return NQUStyle::scrollBarsAlways; }
};

// Also creates the application, which is why benchmarks call it and drop the result: widgets and
// the NQUStyleCore object are constructed before startEngine() itself gets to observer().
NQUAppearanceObserver* observer()
{
    static int argc = 1;
    static char name[] = "style-engine-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static NQUAppearanceObserver fixed(std::make_unique<Dark>());
    return &fixed;
}

// QApplication owns the new style and deletes the one it replaces. After an engine run this is
// called with the widgets already gone, so that none of them has to be repolished, and with the
// engine still alive.
void plainStyle()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// The built-in classes as the Qt widgets they style, each naming its sheet through
// "nqss-override" and publishing the variables its sheet reads.
QWidget* makeWidget(int i, QWidget* parent)
{
    QWidget* w = nullptr;
    const char* sheet = nullptr;
    // 200 widgets over 14 kinds give the first four kinds 15 widgets and the others 14. The tests
    // on i % 28 split a kind in two: button 0 is a default button and button 14 is not, widget 13
    // is an NQUHLine and widget 27 an NQUVLine.
    switch (i % 14) {
    case 0: w = new QPushButton(QStringLiteral("Button"), parent); sheet = "NQUPushButton";
        w->setProperty("nqss-var-isDefault", i % 28 == 0); break;
    case 1: w = new QLabel(QStringLiteral("Label"), parent); sheet = "NQULabel"; break;
    case 2: w = new QSlider(Qt::Horizontal, parent); sheet = "NQUSlider"; break;
    case 3: w = new QLabel(QStringLiteral("-12 dB"), parent); sheet = "NQUSlider-tooltip"; break;
    case 4: w = new QScrollBar(Qt::Vertical, parent); sheet = "NQUScrollBar";
        w->setProperty("nqss-var-shouldUseNative", false); break;
    case 5: w = new QProgressBar(parent); sheet = "NQUProgressBar"; break;
    case 6: w = new QMenu(parent); sheet = "NQUMenu"; static_cast<QMenu*>(w)->addAction(QStringLiteral("Item")); break;
    case 7: w = new QPushButton(QStringLiteral("Menu"), parent); sheet = "NQUMenuButton";
        w->setProperty("nqss-var-noBorder", 0); break;
    case 8: w = new QCheckBox(QStringLiteral("Check"), parent); sheet = "NQUCheckBox"; break;
    case 9: w = new QRadioButton(QStringLiteral("Radio"), parent); sheet = "NQURadioButton"; break;
    case 10: w = new QCheckBox(QStringLiteral("Switch"), parent); sheet = "NQUSwitch"; break;
    case 11: w = new QSpinBox(parent); sheet = "NQUSpinBox"; break;
    case 12: w = new QTabWidget(parent); sheet = "NQUTabWidget";
        static_cast<QTabWidget*>(w)->addTab(new QWidget, QStringLiteral("Tab")); break;
    default: w = new QWidget(parent); sheet = i % 28 == 13 ? "NQUHLine" : "NQUVLine"; break;
    }
    // Set before the widget is first shown, so the sheet name and the variables are there when the
    // polish looks for them.
    w->setProperty("nqss-override", QString::fromLatin1(sheet));
    // A cell is 100 by 30 pixels, ten to a row: widget 37 lands at (700, 90), and 200 widgets just
    // fill the 1000 by 600 of window().
    w->setGeometry((i % 10) * 100, (i / 10) * 30, 96, 28);
    return w;
}

// top owns the widgets as its children, so the pointers put in the list are valid only while it
// lives. List position equals i, so sheets taken from one window fit the widgets of another by
// index.
std::unique_ptr<QWidget> window(QList<QWidget*>* widgets = nullptr)
{
    auto top = std::make_unique<QWidget>();
    top->resize(1000, 600);
    for (int i = 0; i < kWidgets; ++i) {
        QWidget* w = makeWidget(i, top.get());
        if (widgets)
            widgets->append(w);
    }
    return top;
}

std::unique_ptr<NQUStyleCore> startEngine()
{
    auto engine = std::make_unique<NQUStyleCore>();
    // Put in place before init() and start(), so that both run with the fixed theme. The pointer
    // is borrowed from a static that outlives the engine.
    engine->core()->appearance = observer();
    engine->init({QStringLiteral(":/qtui/qss")}, {QStringLiteral(":/qtui/images")}, nullptr, NQUStyle::featAll);
    engine->start();
    return engine;
}

// The final plain sheets the engine gave each widget, by position; empty if a widget was left
// unstyled.
const QStringList& engineSheets()
{
    // Worked out once and kept, including an empty list after a failure, so both plain benchmarks
    // then skip. The engine is local to the lambda and is gone before either of them starts its
    // loop.
    static const QStringList sheets = [] {
        observer();
        QStringList texts;
        auto engine = startEngine();
        QList<QWidget*> widgets;
        {
            auto top = window(&widgets);
            top->show();
            for (QWidget* w : widgets) {
                // One unstyled widget discards the whole list, as a gap would shift later sheets
                // onto the wrong widgets.
                if (!w->property(".nqss-effective").toBool())
                    return QStringList();
                texts << w->styleSheet();
            }
        }
        plainStyle();
        return texts;
    }();
    return sheets;
}

void perWidget(benchmark::State& state)
{
    // Measured seconds divided by widgets handled: 5 iterations in 0.01 s are 1000 widgets, so
    // 0.00001 s or 10 microseconds each. It has to be called after the loop, when the iterations
    // have been counted.
    state.counters["per_widget"] = benchmark::Counter(double(state.iterations()) * kWidgets,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineCold(benchmark::State& state)
{
    observer();
    for (auto _ : state) {
        state.PauseTiming();
        auto top = window();
        state.ResumeTiming();
        auto engine = startEngine();
        top->show();
        state.PauseTiming();
        top.reset();
        plainStyle();
        engine.reset();
        state.ResumeTiming();
    }
    perWidget(state);
}

void BM_PlainSheetsCold(benchmark::State& state)
{
    const QStringList& sheets = engineSheets();
    if (sheets.isEmpty()) {
        state.SkipWithError("the engine left a widget unstyled");
        return;
    }
    plainStyle();
    for (auto _ : state) {
        state.PauseTiming();
        QList<QWidget*> widgets;
        auto top = window(&widgets);
        state.ResumeTiming();
        for (int i = 0; i < kWidgets; ++i)
            widgets[i]->setStyleSheet(sheets.at(i));
        top->show();
        state.PauseTiming();
        top.reset();
        state.ResumeTiming();
    }
    perWidget(state);
}

void BM_EngineWarm(benchmark::State& state)
{
    observer();
    auto engine = startEngine();
    QList<QWidget*> widgets;
    auto top = window(&widgets);
    top->show();
    // What the widget set's onRepolish slots do.
    QObject::connect(engine.get(), &NQUStyleCore::repolishIfNeeded, top.get(), [&] {
        // top is the context object, so the connection ends when top.reset() deletes the window,
        // before the captured list and engine go out of scope. Sender and receiver share a thread,
        // so the slot runs inside the emitting call and its 200 repolishes fall into the timed
        // loop.
        for (QWidget* w : widgets)
            engine->repolish(w, false);
    });
    for (auto _ : state)
        engine->rebuildGlobalVariables();
    perWidget(state);
    top.reset();
    plainStyle();
}

void BM_PlainSheetsWarm(benchmark::State& state)
{
    const QStringList& sheets = engineSheets();
    if (sheets.isEmpty()) {
        state.SkipWithError("the engine left a widget unstyled");
        return;
    }
    plainStyle();
    QList<QWidget*> widgets;
    auto top = window(&widgets);
    for (int i = 0; i < kWidgets; ++i)
        widgets[i]->setStyleSheet(sheets.at(i));
    top->show();
    for (auto _ : state) {
        for (int i = 0; i < kWidgets; ++i) {
            // The empty sheet takes the old one off first, so each pass sets a sheet anew instead
            // of replacing it with equal text.
            widgets[i]->setStyleSheet(QString());
            widgets[i]->setStyleSheet(sheets.at(i));
        }
    }
    perWidget(state);
}

}  // namespace

BENCHMARK(BM_EngineCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSheetsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSheetsWarm)->Unit(benchmark::kMillisecond);
