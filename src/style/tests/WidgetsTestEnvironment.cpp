/*
 * Builds the shared test setting on the first call of engine() and returns the same engine
 * afterwards. From then on Qt's messages other than debug and info gather in one list, and the
 * engine's diagnostic text in one string. Both are handed out by reference, so a test can clear
 * them before the step it checks.
 */
#include "style/tests/WidgetsTestEnvironment.h"

#include "style/StyleCore.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/core/QssCorePvt.h"
#include "style/tests/FixedDarkAppearance.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <memory>

namespace WidgetsTest {
namespace {

QStringList gWarnings;
QString gLog;
// Must stay below gLog: it keeps that string's address, and this order creates the string first
// and destroys it last.
QTextStream gStream(&gLog);

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings << text;
}

}  // namespace

NQUStyleCore* engine()
{
    static NQUStyleCore* started = [] {
        // QApplication keeps referring to argc and argv after its constructor returns, so they are
        // static too.
        static int argc = 1;
        static char name[] = "style-widgets-tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: Qt's device list (made at the tests' first mouse event) goes
        // before a static application would, and the application's devices unregister.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        // Installed after the application exists, so messages from its construction are not
        // collected.
        qInstallMessageHandler(collectWarnings);
        static NQUAppearanceObserver observer(std::make_unique<FixedDarkAppearance>());
        NQUStyleCore* program = NQUStyleCore::instance();
        program->core()->appearance = &observer;
        program->init({QStringLiteral(":/qtui/qss")}, {QStringLiteral(":/qtui/images")}, &gStream, NQUStyle::featAll);
        program->start();
        return program;
    }();
    return started;
}

QString& diagnostics()
{
    return gLog;
}

QTextStream* diagnosticStream()
{
    return &gStream;
}

QStringList& qtWarnings()
{
    return gWarnings;
}

bool saveScreenshot(const QImage& shot, const QString& name, double ratio)
{
    const QByteArray folder = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString file = name + (ratio == 1.0 ? QString() : QStringLiteral("@%1x").arg(ratio)) + QStringLiteral(".png");
    return shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + file);
}

}  // namespace WidgetsTest
