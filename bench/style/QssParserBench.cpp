// Parsing speed of the style-sheet reader on generated sheets (bytes per second).
#include "style/qss/Parser.h"

#include <benchmark/benchmark.h>

using namespace NQUQss;

namespace {

// Rules in the shape of the built-in sheets: selectors with states, lengths, colours,
// variables, calls and comments, with a conditional block every few rules.
QString ruleSheet(int rules)
{
    QString sheet;
    for (int i = 0; i < rules; ++i) {
        sheet += QStringLiteral("QPushButton#b%1:hover, QLabel > QFrame::handle:!pressed {\n"
                                "  margin: 0 -5px; padding: 2px 4px;\n"
                                "  color: tint(@text, darker: 120);\n"
                                "  border: 1px solid #a0a0a0; /* frame */\n"
                                "  image: url(\"arrow%1.svg\");\n}\n")
                     .arg(i);
        if (i % 8 == 0) {
            sheet += QStringLiteral("## if @QT_OS_MAC == 1 && @width > %1 // platform\n"
                                    "## @gap%1 = size(2, mode: fit) + 4\n## else\n## @gap%1 = 3\n## endif\n")
                         .arg(i);
        }
    }
    return sheet;
}

QString macroSheet(int lines)
{
    QString sheet;
    for (int i = 0; i < lines; ++i)
        sheet += QStringLiteral("## @v%1 = (@a + %1) * 2 - f(@b, x: 'q') // c\n").arg(i);
    return sheet;
}

void parseLoop(benchmark::State& state, const QString& sheet)
{
    for (auto _ : state) {
        VariableMap variables;
        Parser parser(_lexem::sheet_scope, variables, _location{QStringLiteral("bench.qss"), 0, 1, 1});
        NodeList nodes = parser.parse(sheet);
        benchmark::DoNotOptimize(nodes.size());
    }
    state.SetBytesProcessed(state.iterations() * sheet.size() * qsizetype(sizeof(QChar)));
}

void BM_ParseRules(benchmark::State& state)
{
    parseLoop(state, ruleSheet(int(state.range(0))));
}
BENCHMARK(BM_ParseRules)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ParseMacroLines(benchmark::State& state)
{
    parseLoop(state, macroSheet(int(state.range(0))));
}
BENCHMARK(BM_ParseMacroLines)->Arg(10000)->Unit(benchmark::kMillisecond);

// One very long line: the reader must stay linear within a line too.
void BM_ParseOneLongLine(benchmark::State& state)
{
    QString sheet = ruleSheet(int(state.range(0)));
    sheet.remove(QRegularExpression(QStringLiteral("##[^\\n]*\\n")));
    sheet.remove(QRegularExpression(QStringLiteral("/\\*[^*]*\\*/")));
    sheet.replace(QLatin1Char('\n'), QLatin1Char(' '));
    parseLoop(state, sheet);
}
BENCHMARK(BM_ParseOneLongLine)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
