// The system's screen-unlock notice on Linux: the session's screen saver reporting that it is no
// longer active (ActiveChanged(false) of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver on
// the session bus) is posted as "com.apple.screenIsUnlocked" on the distributed center, on the
// main thread. The subscription is made when the application object is created; without a
// session bus no notice arrives.
#include "appkit/NSNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

namespace {

class ScreenSaverListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void activeChanged(bool active)
    {
        if (!active)
            NSDistributedNotificationCenter::defaultCenter().postNotification({"com.apple.screenIsUnlocked", nullptr});
    }
};

void subscribeToScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* listener = new ScreenSaverListener(QCoreApplication::instance());
    bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("ActiveChanged"), listener, SLOT(activeChanged(bool)));
    bus.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                QStringLiteral("ActiveChanged"), listener, SLOT(activeChanged(bool)));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(subscribeToScreenSaver)

namespace appkit {

// Referenced by the distributed center so that this file is linked wherever the center is.
void linkScreenUnlockNotice() {}

}  // namespace appkit

#include "ScreenUnlockNoticeLinux.moc"
