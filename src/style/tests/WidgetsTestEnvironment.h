// The widget tests' shared set-up: one offscreen application and the program's style engine
// with only the built-in sheets and images mounted, a fixed dark appearance, and the
// engine's diagnostic lines and Qt's warnings collected for the tests to read.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class NQUStyleCore;
class QTextStream;

namespace WidgetsTest {

NQUStyleCore* engine();
// Lines the engine wrote since the last clear, and the stream it writes them to.
QString& diagnostics();
QTextStream* diagnosticStream();
// Qt's warnings since the last clear.
QStringList& qtWarnings();
// Writes build/screenshots/<name>.png (name@2x.png at ratio 2) when the folder is set.
bool saveScreenshot(const QImage& shot, const QString& name, double ratio);

}  // namespace WidgetsTest
