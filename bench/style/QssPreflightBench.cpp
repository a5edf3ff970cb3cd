// Styling a window of 200 widgets: per widget, the preflight of a parsed class sheet (40 rules
// with variables, conditions and calls answered by a resolver) against a fresh copy of a
// variable pool, its dump and QWidget::setStyleSheet; beside QWidget::setStyleSheet of the
// same final text on an identical window. Both are timed in one run and reported as
// microseconds per widget and their ratio. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "style/qss/Qss.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace NQUQss;

namespace {

constexpr int kWidgets = 200;
constexpr int kRules = 40;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "style-qss-preflight-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A class sheet in the shape of the built-in ones: definitions, a condition and a case up
// front, then rules whose values use variables, answered calls and kept Qt functions.
QString classSheet()
{
    QString sheet = QStringLiteral(
        "## @pad = 4\n"
        "## @radius = '' . (@pad * 2) . 'px'\n"
        "## @border = '' . (@pad / 2) . 'px solid ' . @accent\n"
        "## if @dark? & @dark\n## @fg = '#f0f0f0'\n## else\n## @fg = '#202020'\n## endif\n"
        "## if ~@variant?\n## @variant = \"normal\"\n## endif\n"
        "## case @variant\n## when \"small\"\n## @font = '11px'\n## otherwise\n## @font = '13px'\n## endcase\n");
    // Each rule names one widget by its object name, then a state or a part.
    static const char* const kSelectors[][2] = {
        {"QLabel", ""}, {"QPushButton", ""}, {"QPushButton", ":hover"}, {"QCheckBox", "::indicator"},
        {"QLineEdit", ""}, {"QSlider", "::groove:horizontal"}, {"QComboBox", ""}, {"QComboBox", "::drop-down"},
    };
    for (int i = 0; i < kRules; ++i) {
        const auto& selector = kSelectors[i % int(std::size(kSelectors))];
        sheet += QStringLiteral("%1#w%2%3 {\n"
                                "  color: @fg; font-size: @font;\n"
                                "  background: qtColor(@base, darker: %4);\n"
                                "  border: @border; border-radius: @radius;\n"
                                "  min-height: twice(@size);\n"
                                "  selection-background-color: rgb(@r, 40, %2);\n"
                                "}\n")
                     .arg(QString::fromLatin1(selector[0]))
                     .arg(i)
                     .arg(QString::fromLatin1(selector[1]))
                     .arg(100 + i);
    }
    return sheet;
}

bool resolveVariable(const QString& name, Value& value)
{
    if (name == QLatin1String("base"))
        value = {hexcolor, QStringLiteral("336699")};
    else if (name == QLatin1String("size"))
        value = {len, QVariantList{qlonglong(12), QStringLiteral("px")}};
    else if (name == QLatin1String("r"))
        value = {num, 200};
    else
        return false;
    return true;
}

Value resolveFunction(const QString& name, QList<std::pair<QString, Value>>& arguments)
{
    if (name == QLatin1String("qtColor"))
        return {hexcolor, QStringLiteral("2a4d70")};
    if (name == QLatin1String("twice") && !arguments.isEmpty()) {
        const QVariantList length = arguments.first().second.second.toList();
        return {len, QVariantList{length.value(0).toLongLong() * 2, length.value(1).toString()}};
    }
    return {none, false};
}

struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&root);
        for (int i = 0; i < kWidgets; ++i) {
            QWidget* widget = nullptr;
            switch (i % 6) {
            case 0: widget = new QLabel(QStringLiteral("Label"), &root); break;
            case 1: widget = new QPushButton(QStringLiteral("Button"), &root); break;
            case 2: widget = new QCheckBox(QStringLiteral("Check"), &root); break;
            case 3: widget = new QLineEdit(QStringLiteral("Edit"), &root); break;
            case 4: widget = new QSlider(Qt::Horizontal, &root); break;
            default: widget = new QComboBox(&root); break;
            }
            widget->setObjectName(QStringLiteral("w%1").arg(i % kRules));
            layout->addWidget(widget);
            widgets.append(widget);
        }
        root.ensurePolished();  // a polished widget re-parses its sheet on every change
    }

    QWidget root;
    QList<QWidget*> widgets;
};

void BM_StyleWindow(benchmark::State& state)
{
    application();
    const QString text = classSheet();
    const NodeList parsed = NQUQss::parse(text, {}, "window.qss");
    if (failed(parsed, true)) {
        state.SkipWithError("the class sheet does not parse");
        return;
    }
    // Two pools, used in turn, so that every widget's sheet text changes on each pass (Qt
    // ignores setting the text a widget already has).
    const VariableMap pools[2] = {
        {{QStringLiteral("accent"), {blob, QStringLiteral("#d04020")}}},
        {{QStringLiteral("accent"), {blob, QStringLiteral("#20d040")}},
         {QStringLiteral("dark"), {num, 1}},
         {QStringLiteral("variant"), {lit, QStringLiteral("small")}}},
    };
    QString plain[2];
    for (int i = 0; i < 2; ++i) {
        VariableMap variables = pools[i];
        const NodeList rules = preflight(parsed, variables, resolveVariable, resolveFunction, {}, false);
        plain[i] = dump(rules, false);
        if (plain[i].isEmpty()) {
            state.SkipWithError(diagnose(text, rules).toStdString().c_str());
            return;
        }
    }

    Window engineWindow;
    Window plainWindow;
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{};
    Clock::duration plainTime{};
    int pass = 0;
    const auto styleEngine = [&](int which) {
        const auto start = Clock::now();
        for (QWidget* widget : engineWindow.widgets) {
            VariableMap variables = pools[which];
            const NodeList rules = preflight(parsed, variables, resolveVariable, resolveFunction, {}, false);
            widget->setStyleSheet(dump(rules, false));
        }
        engineTime += Clock::now() - start;
    };
    const auto stylePlain = [&](int which) {
        const auto start = Clock::now();
        for (QWidget* widget : plainWindow.widgets)
            widget->setStyleSheet(plain[which]);
        plainTime += Clock::now() - start;
    };
    for (auto _ : state) {
        // Alternate which window goes first, so that neither always meets cold caches.
        const int which = pass++ & 1;
        if (which) {
            styleEngine(which);
            stylePlain(which);
        } else {
            stylePlain(which);
            styleEngine(which);
        }
    }
    const double widgets = double(state.iterations()) * kWidgets;
    const double engineMicros = std::chrono::duration<double, std::micro>(engineTime).count() / widgets;
    const double plainMicros = std::chrono::duration<double, std::micro>(plainTime).count() / widgets;
    state.counters["engine_us_per_widget"] = engineMicros;
    state.counters["plain_us_per_widget"] = plainMicros;
    state.counters["ratio"] = plainMicros > 0 ? engineMicros / plainMicros : 0.0;
}
BENCHMARK(BM_StyleWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The preflight and dump alone, per widget, without Qt's parse and polish.
void BM_PreflightAndDump(benchmark::State& state)
{
    const NodeList parsed = NQUQss::parse(classSheet(), {}, "window.qss");
    const VariableMap pool{{QStringLiteral("accent"), {blob, QStringLiteral("#d04020")}}};
    VariableMap check = pool;
    if (dump(preflight(parsed, check, resolveVariable, resolveFunction, {}, false), false).isEmpty()) {
        state.SkipWithError("the class sheet does not preflight");
        return;
    }
    for (auto _ : state) {
        VariableMap variables = pool;
        const QString text = dump(preflight(parsed, variables, resolveVariable, resolveFunction, {}, false), false);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreflightAndDump)->Unit(benchmark::kMicrosecond);

}  // namespace
