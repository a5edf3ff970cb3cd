/*
 * Builds the one application object of the widget tests and the means to operate modal boxes from
 * code. The first call of Application() writes a logo image, initialises the style engine, creates
 * the application and then the preferences, in that order; later calls return the same object.
 * AnswerNextModal waits on a timer for a box to appear and hands it to an action, which usually
 * works through Click or Press.
 */
#include "GuiTestSupport.h"

#include "TestSupport.h"

#include "qt-core/Components/NVQTPreferenceBase.h"
#include "style/StyleCore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace QtCoreGuiTest {

// Quit events are counted even when they are swallowed. Returning true reports them as handled, so
// the base class never sees them.
bool TestApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit) {
        ++quitEvents;
        if (swallowQuit) return true;
    }
    return NVQTBaseApplication::event(event);
}

TestApplication& Application() {
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "qt-core-app-tests";
    static char* argv[] = {name, nullptr};
    static TestApplication* app = [] {
        // A logo for the message box, found by the style engine like the program's images.
        const QString images = QString::fromStdString(QtCoreTest::Root()) + QStringLiteral("/images");
        QDir().mkpath(images);
        QImage logo(72, 72, QImage::Format_ARGB32_Premultiplied);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x2d, 0x7f, 0xf9));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(4, 4, 64, 64);
        // Painting has to be finished before the image is saved.
        painter.end();
        logo.save(images + QStringLiteral("/logo.png"));
        // The application palette is taken from the built-in definitions; without them it
        // would be all black.
        NQUStyle::QtUIFeatures features = NQUStyle::featAll;
        if (!QFile::exists(QStringLiteral(":/qtui/qss/global.qss.def"))) features &= ~NQUStyle::featTweakAppPalette;
        NQUStyleCore::instance()->init({QStringLiteral(":/qtui/qss")}, {QStringLiteral(":/qtui/images"), images},
                                       nullptr, features);
        // The engine's init() comes before the application object and its start() after it.
        auto* application = new TestApplication(argc, argv);
        NQUStyleCore::instance()->start();
        static NVQTPreferenceBase preferences;
        return application;
    }();
    return *app;
}

QTimer* AnswerNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(&Application());
    // Interval 0 fires on each pass of the event loop, including the nested loop a modal box runs
    // while its caller is blocked.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before the action runs, so an action that processes events can't be entered
        // twice. The timer is inside its own signal here and is therefore deleted later, not at
        // once.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
    return timer;
}

void Press(QWidget* box, int key) {
    QWidget* target = QApplication::focusWidget();
    // The focus may be in another window; the key then goes to the box itself.
    QTest::keyClick(target && box->isAncestorOf(target) ? target : box, Qt::Key(key));
}

void Click(QWidget* box, const char* buttonName, bool tickCheckBox) {
    if (tickCheckBox) box->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
    box->findChild<QAbstractButton*>(QString::fromLatin1(buttonName))->click();
}

void Screenshot(QWidget* widget, const QString& name) {
    QString folder = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/tessaro-screenshots");
    QDir().mkpath(folder);
    // On the window colour: a top-level widget leaves its background transparent.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace QtCoreGuiTest
