// The widget set's hot paths, offscreen. One iteration of the meter benchmarks is one frame:
// 64 level meters get a new level each and the frame's repaints run (the shared tick, then
// Qt's pending update requests), beside 64 plain widgets that fillRect their level and 64
// QProgressBars. The image benchmarks render a 16 x 16 point SVG at device pixel ratio 2 as
// the image button does (recoloured) beside a bare QSvgRenderer render.
#include "style/svg/SvgImageUtils.h"
#include "style/widgets/LevelMeter.h"
#include "style/widgets/LevelMeterTicker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr int kMeters = 64;

void application()
{
    static int argc = 1;
    static char name[] = "style-widgets-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Allocated and never deleted, so it is still there when statics such as the folder in
    // iconFile() are destroyed at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A level of a lively signal: rises and falls of every size.
double levelAt(int frame, int meter)
{
    // The product lies between -1 and 1, so the level lies between 0 and 1. Frame 0 of meter 0
    // gives 0.5: 100 of 200 pixels in FillRectMeter, a value of 50 in a QProgressBar.
    return 0.5 + 0.5 * std::sin(frame * 0.21 + meter * 0.7) * std::cos(frame * 0.037 + meter);
}

void paintFrame()
{
    // A null receiver means all objects, and the type filter delivers pending update requests
    // only, so other posted events stay out of the frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

template <typename Widget>
QWidget* grid(QList<Widget*>& widgets)
{
    // The caller deletes the window and with it the widgets in the list. show() and
    // processEvents() get the first layout and paint done before timing starts.
    auto* window = new QWidget;
    auto* layout = new QGridLayout(window);
    for (int i = 0; i < kMeters; ++i) {
        auto* widget = new Widget(window);
        widget->setFixedSize(200, 4);
        layout->addWidget(widget, i % 32, i / 32);
        widgets << widget;
    }
    window->show();
    QApplication::processEvents();
    return window;
}

void BM_LevelMeters(benchmark::State& state)
{
    application();
    qint64 now = 0;
    // The clock reads the local now by reference, so it has to be taken out again before this
    // function returns; the ticker outlives the call and would be left with a reference to a dead
    // variable.
    NQULevelMeterTicker::instance()->setClock([&now] { return now; });
    QList<NQULevelMeter*> meters;
    QWidget* window = grid(meters);
    for (NQULevelMeter* meter : meters)
        meter->setPalette(QPalette(Qt::black));
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMeters; ++i)
            meters[i]->setLevel(levelAt(frame, i));
        // The order is that of a frame: new levels, time moves on, tick(), then the repaints. The
        // clock is advanced by hand, so the ticker sees the same step each frame however fast the
        // loop runs.
        now += 16'667;
        NQULevelMeterTicker::instance()->tick();
        paintFrame();
        ++frame;
    }
    delete window;
    NQULevelMeterTicker::instance()->setClock({});
}
BENCHMARK(BM_LevelMeters)->Unit(benchmark::kMicrosecond);

class FillRectMeter : public QWidget {
public:
    using QWidget::QWidget;
    void setLevel(double level)
    {
        m_level = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The two rectangles meet at bar and cover the widget without overlap: level 0.25 on 200
        // pixels fills 50 and leaves 150 black. This relies on a level from 0 to 1.
        const int bar = int(std::lround(m_level * width()));
        painter.fillRect(QRect(0, 0, bar, height()), QColor(0x20, 0xB9, 0x54));
        painter.fillRect(QRect(bar, 0, width() - bar, height()), Qt::black);
    }

private:
    double m_level = 0;
};

void BM_FillRectWidgets(benchmark::State& state)
{
    application();
    QList<FillRectMeter*> meters;
    QWidget* window = grid(meters);
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMeters; ++i)
            meters[i]->setLevel(levelAt(frame, i));
        paintFrame();
        ++frame;
    }
    delete window;
}
BENCHMARK(BM_FillRectWidgets)->Unit(benchmark::kMicrosecond);

void BM_ProgressBars(benchmark::State& state)
{
    application();
    QList<QProgressBar*> bars;
    QWidget* window = grid(bars);
    for (QProgressBar* bar : bars)
        bar->setTextVisible(false);
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMeters; ++i)
            bars[i]->setValue(int(levelAt(frame, i) * 100));
        paintFrame();
        ++frame;
    }
    delete window;
}
BENCHMARK(BM_ProgressBars)->Unit(benchmark::kMicrosecond);

const QByteArray kIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M8 3 L14 11 L12 13 L8 7.5 L4 13 L2 11 Z" fill="#000"/><circle cx="8" cy="13" r="1.5"/></svg>)";

QString iconFile()
{
    // The folder is static, so the file stays until exit, and path is static, so the file is
    // written once. out closes at the end of the lambda, which flushes the text before a renderer
    // opens the file.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath("icon.svg");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(kIcon);
        return file;
    }();
    return path;
}

void BM_ImageButtonRender(benchmark::State& state)
{
    application();
    const QString path = iconFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(NQUSvgImageUtils::renderFile(path, 2.0, QColor("#e6e6e6"), QColor(), 72.0));
}
BENCHMARK(BM_ImageButtonRender)->Unit(benchmark::kMicrosecond);

void BM_BareSvgRender(benchmark::State& state)
{
    application();
    const QString path = iconFile();
    for (auto _ : state) {
        // Built anew in each iteration, so loading and parsing the file are part of the time, not
        // just drawing.
        QSvgRenderer renderer(path);
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_BareSvgRender)->Unit(benchmark::kMicrosecond);

}  // namespace
