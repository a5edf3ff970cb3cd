/*
 * Prepares a Qt test process and drives dialogs inside it. start comes first, as AnswerNextModal
 * parents its timer to the application object. A test arms AnswerNextModal before opening a
 * blocking dialog, and the action can then use Description and Click on it.
 */
#include "app/tests/ViewsTestSupport.h"

#include "app/controller/NVTSPreferences.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace ViewsTest {

void start()
{
    AppWidgetsTest::start();
    // The initialiser runs once per process, so later calls only repeat AppWidgetsTest::start.
    static bool ready = [] {
        QCoreApplication::setOrganizationName(QStringLiteral("Norvane Systems GmbH"));
        QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
        static NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        return true;
    }();
    (void)ready;
}

QTimer* AnswerNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action, which may run a nested event loop where another tick would
        // call it again. deleteLater keeps this lambda's captures alive until it returns.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
    return timer;
}

void Click(QWidget* box, const char* buttonName, bool tickCheckBox)
{
    if (tickCheckBox)
        box->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
    box->findChild<QAbstractButton*>(QString::fromLatin1(buttonName))->click();
}

QString Description(QWidget* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("descriptionLabel"));
    return label ? label->text() : QString();
}

}  // namespace ViewsTest
