/*
 * Starts the style engine once per process and gathers what it and Qt report. A test calls
 * engine() first, which mounts the resources, creates the application, installs the message
 * handler and starts the engine, in that order. From then on the engine's diagnostics run through
 * one shared stream into a string, and Qt's messages go into a list, until clearMessages empties
 * both.
 */
#include "store/tests/DownloadWidgetsTestSupport.h"

#include "store/DownloaderResources.h"
#include "style/StyleCore.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/core/QssCorePvt.h"
#include "style/tests/FixedDarkAppearance.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <memory>

namespace {

QString gDiagnostics;
// The stream keeps the address of the string, so the string has to be declared first.
QTextStream gStream(&gDiagnostics);
QStringList gQtWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gQtWarnings << text;
}

}  // namespace

namespace DownloadTest {

NQUStyleCore* engine()
{
    static NQUStyleCore* started = [] {
        qInitResources_downloader();
        // QApplication keeps references to argc and argv for its whole life, hence the statics.
        static int argc = 1;
        static char name[] = "store-widgets-tests";
        static char* argv[] = {name, nullptr};
        // Has to come before the QApplication constructor, which chooses the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because the core is given its address and goes on using it after this lambda
        // returns.
        static NQUAppearanceObserver observer(std::make_unique<FixedDarkAppearance>());
        NQUStyleCore* program = NQUStyleCore::instance();
        program->core()->appearance = &observer;
        program->init({QStringLiteral(":/qtui/qss"), QStringLiteral(":/Downloader/qss")},
                      {QStringLiteral(":/qtui/images"), QStringLiteral(":/Downloader/Images")}, &gStream,
                      NQUStyle::featAll);
        // Never destroyed: Qt's device list goes before a static application would.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        qInstallMessageHandler(collectWarnings);
        program->start();
        return program;
    }();
    return started;
}

void addSheetFolder(const QString& path)
{
    engine()->init({path}, {}, &gStream, NQUStyle::featAll);
}

QString& diagnostics()
{
    return gDiagnostics;
}

QStringList& qtWarnings()
{
    return gQtWarnings;
}

void clearMessages()
{
    gDiagnostics.clear();
    gQtWarnings.clear();
}

void saveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace DownloadTest
