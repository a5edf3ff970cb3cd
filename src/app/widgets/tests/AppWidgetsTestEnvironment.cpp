#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include "app/widgets/AppWidgetResources.h"
#include "style/StyleCore.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"
#include "style/core/QssCorePvt.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QThreadPool>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace AppWidgetsTest {
namespace {

QString gLog;
QTextStream gStream(&gLog);

NQUStyle::OSShowScrollBars gShowScrollBars = NQUStyle::scrollBarsAlways;

class FixedImp : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return NQUStyle::themeDark; }
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return gShowScrollBars; }
};

// Qt's pools keep idle threads for 30 s, each then ending by itself. One that ends while the
// leak checker stops the process at its exit (a slow run on a busy machine) frees a stack the
// checker is reading, and the checker fails ("tracer caught signal 11"): the pools' threads end
// and are joined before the exit's checks begin.
void endPooledThreads()
{
    if (!QCoreApplication::instance())
        return;
    QThreadPool::globalInstance()->waitForDone();
    for (QThreadPool* pool : QCoreApplication::instance()->findChildren<QThreadPool*>())
        pool->waitForDone();
}

}  // namespace

void start()
{
    static bool started = [] {
        static int argc = 1;
        static char name[] = "app-widgets-tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: Qt's device list goes before a static application would. A test
        // program whose application object is the program's own makes it first.
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        std::atexit(endPooledThreads);  // runs before the leak checker's own exit handler
        NVTSInitAppWidgetResources();
        static NQUAppearanceObserver observer(std::make_unique<FixedImp>());
        NQUStyleCore* engine = NQUStyleCore::instance();
        engine->core()->appearance = &observer;
        engine->init({QStringLiteral(":/qtui/qss"), QStringLiteral(":/qss")},
                     {QStringLiteral(":/qtui/images"), QStringLiteral(":/images")}, &gStream,
                     NQUStyle::QtUIFeatures(NQUStyle::featAll | NQUStyle::overEnableMacOSHover));
        engine->start();
        return true;
    }();
    (void)started;
}

void setShowScrollBars(NQUStyle::OSShowScrollBars mode)
{
    gShowScrollBars = mode;
}

void mountFolders(const QStringList& sheets, const QStringList& images)
{
    start();
    NQUStyleCore* engine = NQUStyleCore::instance();
    engine->init(sheets, images, &gStream, NQUStyle::QtUIFeatures(NQUStyle::featAll | NQUStyle::overEnableMacOSHover));
    engine->rebuildGlobalVariables();
}

QString& diagnostics()
{
    gStream.flush();
    return gLog;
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

void saveScreenshots(QWidget* widget, const QString& name)
{
    for (const double ratio : {1.0, 2.0}) {
        QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        widget->render(&image);
        saveScreenshot(image, name, ratio);
    }
}

}  // namespace AppWidgetsTest
