// What a styled window of 200 widgets adds to Qt's own styling: per widget, the qproperty
// values its sheet sets read through NQUQssParse (a colour call, lengths, a gradient, an
// image list) and a 16x16 SVG icon rendered at device pixel ratio 2 through
// NQUSvgImageUtils (recoloured, as image buttons do); beside the same window styled with
// QWidget::setStyleSheet of the plain sheet and the icon drawn by QSvgRenderer. Both are
// timed in one run and reported per widget. Runs offscreen unless QT_QPA_PLATFORM says so.
#include "style/QssParse.h"
#include "style/svg/SvgImageUtils.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr int kWidgets = 200;
constexpr double kDevicePixelRatio = 2.0;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "style-values-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

const QByteArray kIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path id="body" d="M2 3a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H9l-3 3v-3H3a1 1 0 0 1-1-1z" fill="#404040"/>
<circle id="dot" cx="8" cy="6.5" r="1.5" fill="#ffffff"/></svg>)";

// BM_StyledWindow makes its second sheet by replacing #e0e0e0 here; without that colour the two
// sheets would be equal.
const QString kSheet = QStringLiteral(
    "QPushButton { color: #202020; background: #e0e0e0; border: 1px solid #a0a0a0; border-radius: 4px;"
    " padding: 2px 8px; min-height: 20px; }\n"
    "QPushButton:hover { background: #d0d0d0; }\n"
    "QLabel { color: #303030; font-size: 13px; }\n");

// The values a sheet's qproperty- declarations hand to the widgets' setters.
struct Values {
    // Function values are a list of the function's name and its argument text, the form in which
    // Qt's style sheet parser hands them over; plain values are a single string.
    QVariant color = QStringList{QStringLiteral("rgb"), QStringLiteral("32, 96, 208")};
    QVariant spacing = QStringLiteral("6px");
    QVariant arrow = QStringLiteral("4.5");
    QVariant gradient = QStringList{QStringLiteral("gradient"), QStringLiteral("0 #00ff00 0.75 yellow 1 #ff0000")};
    QVariant images = QStringList{QStringLiteral("images"),
                                  QStringLiteral("\"icon.svg\", normal: #404040, pressed: #202020, hover: solid")};
};

// Returns something of every result so that nothing is optimised away.
int readValues(const Values& v)
{
    int sum = NQUQssParse::color(v.color).red();
    sum += int(NQUQssParse::length(v.spacing));
    sum += int(NQUQssParse::length(v.arrow));
    sum += int(NQUQssParse::gradient(v.gradient).size());
    sum += int(NQUQssParse::imagesModes(v.images).size());
    return sum;
}

QImage ourIcon()
{
    return NQUSvgImageUtils::renderData(kIcon, kDevicePixelRatio, QColor(32, 96, 208), QColor(), 72);
}

QImage qtIcon()
{
    QSvgRenderer renderer(kIcon);
    // 16 points at ratio 2 make 32 x 32 pixels, and render() scales the 16-unit view box to fill
    // them. A new QImage has undefined pixels, so it has to be filled before the icon is drawn
    // over it.
    QImage image(QSize(16, 16) * kDevicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&root);
        for (int i = 0; i < kWidgets; ++i) {
            // Even positions are labels and odd ones buttons, 100 of each. The cast gives both
            // branches the type QWidget*. root owns the widgets; the list only points to them.
            QWidget* widget = i % 2 ? static_cast<QWidget*>(new QPushButton(QStringLiteral("Button"), &root))
                                    : new QLabel(QStringLiteral("Label"), &root);
            layout->addWidget(widget);
            widgets.append(widget);
        }
        // Pays for the first polish here, before any clock runs, so the passes measure restyling.
        root.ensurePolished();
    }
    // The image is taken by value, so setting its ratio leaves the caller's untouched. The ratio
    // makes 32 pixels count as 16 points. The constructor creates only labels and buttons, so what
    // isn't a label can be cast to QPushButton.
    void setIcon(QWidget* widget, QImage image)
    {
        image.setDevicePixelRatio(kDevicePixelRatio);
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setPixmap(QPixmap::fromImage(image));
        else
            static_cast<QPushButton*>(widget)->setIcon(QIcon(QPixmap::fromImage(image)));
    }

    QWidget root;
    QList<QWidget*> widgets;
};

// Ours and plain take turns in one loop, each with its own accumulated time, so a slow spell of
// the machine tends to fall on both. The library's own time for this benchmark covers the two
// windows together.
void BM_StyledWindow(benchmark::State& state)
{
    application();
    if (ourIcon().isNull() || qtIcon().isNull()) {
        state.SkipWithError("the icon does not render");
        return;
    }
    // The two differ in one background colour, so each pass after the first hands the widgets a
    // text other than the one they have.
    const QString sheets[2] = {kSheet, QString(kSheet).replace(QStringLiteral("#e0e0e0"), QStringLiteral("#e8e8e8"))};
    const Values values;
    Window ours;
    Window plain;
    using Clock = std::chrono::steady_clock;
    // Locals, so when the library calls the function again with more iterations the sums start
    // from zero.
    Clock::duration oursTime{};
    Clock::duration plainTime{};
    int pass = 0;
    int sink = 0;
    const auto styleOurs = [&](int which) {
        const auto start = Clock::now();
        for (QWidget* widget : ours.widgets) {
            widget->setStyleSheet(sheets[which]);
            sink += readValues(values);
            ours.setIcon(widget, ourIcon());
        }
        oursTime += Clock::now() - start;
    };
    const auto stylePlain = [&](int which) {
        const auto start = Clock::now();
        for (QWidget* widget : plain.widgets) {
            widget->setStyleSheet(sheets[which]);
            plain.setIcon(widget, qtIcon());
        }
        plainTime += Clock::now() - start;
    };
    for (auto _ : state) {
        // Alternates 0, 1, 0, 1. Pass 0 styles plain first and pass 1 ours first, so neither side
        // gains from always going second; both get the same sheet within a pass.
        const int which = pass++ & 1;
        if (which) {
            styleOurs(which);
            stylePlain(which);
        } else {
            stylePlain(which);
            styleOurs(which);
        }
    }
    benchmark::DoNotOptimize(sink);
    const double widgets = double(state.iterations()) * kWidgets;
    // Three iterations are 600 widgets, so 12 ms in oursTime give 20 microseconds per widget.
    const double oursMicros = std::chrono::duration<double, std::micro>(oursTime).count() / widgets;
    const double plainMicros = std::chrono::duration<double, std::micro>(plainTime).count() / widgets;
    state.counters["ours_us_per_widget"] = oursMicros;
    state.counters["plain_us_per_widget"] = plainMicros;
    // Above 1 means our path takes longer than Qt's. A plain time of zero gives 0 instead of a
    // division by zero.
    state.counters["ratio"] = plainMicros > 0 ? oursMicros / plainMicros : 0.0;
}
BENCHMARK(BM_StyledWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadValues(benchmark::State& state)
{
    application();
    // Built outside the loop, so only the reading is timed.
    const Values values;
    for (auto _ : state)
        benchmark::DoNotOptimize(readValues(values));
}
BENCHMARK(BM_ReadValues)->Unit(benchmark::kMicrosecond);

void BM_IconNQUSvgImageUtils(benchmark::State& state)
{
    application();
    for (auto _ : state)
        benchmark::DoNotOptimize(ourIcon());
}
BENCHMARK(BM_IconNQUSvgImageUtils)->Unit(benchmark::kMicrosecond);

void BM_IconNQUSvgImageUtilsNoRecolour(benchmark::State& state)
{
    application();
    // The overload without colours; set against BM_IconNQUSvgImageUtils it shows what recolouring
    // adds.
    for (auto _ : state)
        benchmark::DoNotOptimize(NQUSvgImageUtils::renderData(kIcon, kDevicePixelRatio, 72));
}
BENCHMARK(BM_IconNQUSvgImageUtilsNoRecolour)->Unit(benchmark::kMicrosecond);

void BM_IconQSvgRenderer(benchmark::State& state)
{
    application();
    for (auto _ : state)
        benchmark::DoNotOptimize(qtIcon());
}
BENCHMARK(BM_IconQSvgRenderer)->Unit(benchmark::kMicrosecond);

}  // namespace
