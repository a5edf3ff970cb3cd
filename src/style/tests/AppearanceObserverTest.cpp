// The Linux appearance against a mocked desktop portal (python3-dbusmock) on a private
// session bus that this test starts: the colour scheme read at start, SettingChanged
// followed, and light without a bus or a portal.
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverLinux.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
// The mock's control interface, served on the same object as the mocked Settings interface; the
// tests use it to add methods and send signals.
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
// Bounds for waiting on the helper processes; the checks never depend on them being short.
constexpr int kStartBoundMs = 30000;

// Created on the first call and shared by the tests of the process. QCoreApplication keeps
// references to argc and argv, so these are static as well and outlive the call.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "style-appearance-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Each test gets its own daemon and connection from SetUp(). The portal is not started there: a
// test that wants one calls startPortal() before it builds its observer, and the others see a bus
// where no mock owns the portal's name.
class PortalBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // A private session bus: what dbus-run-session does, with the address kept here.
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // With --nofork the daemon stays the child process itself, so terminate() in TearDown()
        // reaches it. The address goes to standard output, where the loop below picks it up.
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(kStartBoundMs)) << "dbus-daemon is missing";
        QByteArray line;
        // The address may come in pieces, so reading goes on to the newline. A timeout or a closed
        // output ends the loop too, and an empty address then fails the check below.
        while (!line.contains('\n') && m_daemon.waitForReadyRead(kStartBoundMs))
            line += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(line).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        // A named connection to the private address, held apart from the desktop's session bus.
        // The pointer lets SetUp() create it late, since QDBusConnection has no default
        // constructor.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("portal-test")));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void TearDown() override
    {
        // The handle goes first: a connection stays open while a QDBusConnection still refers to
        // it. The name has to be released because the next test connects under the same one.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-test"));
        // The mock ends before the daemon, so its bus is still there while it shuts down.
        for (QProcess* process : {&m_mock, &m_daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(kStartBoundMs);
            }
        }
    }

    // The portal's Settings interface, whose Read answers scheme for the colour scheme,
    // wrapped in two variants as the portal does.
    void startPortal(uint scheme)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The mock finds its session bus through this variable; without it, it would look for the
        // desktop's bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(environment);
        m_mock.setProgram(QStringLiteral("/usr/bin/python3"));
        m_mock.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                             kService, kPath, kSettings});
        m_mock.start();
        ASSERT_TRUE(m_mock.waitForStarted(kStartBoundMs));
        // A started process has not yet claimed its name on the bus, so the name is polled every
        // 20 ms until it appears or the bound runs out.
        const QDeadlineTimer deadline(kStartBoundMs);
        while (!m_bus->interface()->isServiceRegistered(kService) && !deadline.hasExpired()) {
            ASSERT_NE(m_mock.state(), QProcess::NotRunning) << m_mock.readAllStandardError().toStdString();
            QThread::msleep(20);
        }
        ASSERT_TRUE(m_bus->interface()->isServiceRegistered(kService));
        QDBusMessage add = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("AddMethod"));
        // The arguments are interface, method, input signature, output signature and the Python
        // body. For scheme 1 the body returns UInt32 1 for the colour-scheme key and 0 for other
        // arguments; variant_level=2 makes the double wrapping.
        add << kSettings << QStringLiteral("Read") << QStringLiteral("ss") << QStringLiteral("v")
            << QStringLiteral("ret = dbus.UInt32(%1, variant_level=2) "
                              "if args == ['org.freedesktop.appearance', 'color-scheme'] "
                              "else dbus.UInt32(0, variant_level=2)")
                   .arg(scheme);
        // The call blocks until the mock replies, so Read is in place before the test builds an
        // observer.
        const QDBusMessage reply = m_bus->call(add);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    void emitSettingChanged(const QString& group, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("EmitSignal"));
        // The third argument of "ssv" is itself a variant, hence the QDBusVariant around the
        // number.
        const QVariantList arguments{group, key, QVariant::fromValue(QDBusVariant(value))};
        signal << kSettings << QStringLiteral("SettingChanged") << QStringLiteral("ssv") << arguments;
        const QDBusMessage reply = m_bus->call(signal);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(PortalBus, PreferDarkReadsDarkAndSettingChangedSignalsOnce)
{
    startPortal(1);
    NQUAppearanceObserver observer(std::make_unique<NQUAppearanceObserverLinux>(*m_bus));
    EXPECT_EQ(observer.osInterfaceTheme(NQUStyle::scopeApplication), NQUStyle::themeDark);
    // themeSystem resolves to the dark theme read from the portal; the light theme's pressed
    // accent is a different colour, #005cd7.
    EXPECT_EQ(observer.osColor(NQUStyle::colorControlAccent, NQUStyle::colorEffectPressed, NQUStyle::themeSystem)
                  .name(),
              QStringLiteral("#2ea8ff"));
    EXPECT_EQ(observer.osShowScrollBars(), NQUStyle::scrollBarsAlways);

    // The spy must exist before the first signal is sent, or the count below could miss one.
    QSignalSpy colors(&observer, &NQUAppearanceObserver::systemColorsChanged);
    // Another namespace first: ignored. Signals arrive in the order they were sent.
    emitSettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 0);
    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
    ASSERT_TRUE(colors.wait(kStartBoundMs));
    // The ignored signal was sent first, so had it been passed on, it would have been counted here
    // as well. Value 0 means no preference, which reads as light.
    EXPECT_EQ(colors.size(), 1);
    EXPECT_EQ(observer.osInterfaceTheme(NQUStyle::scopeApplication), NQUStyle::themeLight);

    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(colors.wait(kStartBoundMs));
    // The spy keeps counting across waits: one change to light and one back to dark make two.
    EXPECT_EQ(colors.size(), 2);
    EXPECT_EQ(observer.osInterfaceTheme(NQUStyle::scopeSystem), NQUStyle::themeDark);
}

TEST_F(PortalBus, PreferLightOrNoPreferenceIsLight)
{
    // 2 is the portal's value for a light preference; no preference, 0, is covered by the signal
    // in the test above.
    startPortal(2);
    NQUAppearanceObserverLinux imp(*m_bus);
    EXPECT_EQ(imp.osInterfaceTheme(NQUStyle::scopeApplication), NQUStyle::themeLight);
}

TEST_F(PortalBus, NoPortalOnTheBusIsLight)
{
    // startPortal() is not called, so the connection works but no mock answers Read.
    NQUAppearanceObserverLinux imp(*m_bus);
    EXPECT_EQ(imp.osInterfaceTheme(NQUStyle::scopeApplication), NQUStyle::themeLight);
    // White is the light table's value; in the dark theme this colour is #1e1e1e.
    EXPECT_EQ(imp.osColor(NQUStyle::colorTextBackground, NQUStyle::colorEffectNone, NQUStyle::themeSystem).name(),
              QStringLiteral("#ffffff"));
}

// Needs no daemon and so no fixture, which is why it calls application() itself.
TEST(AppearanceObserverLinux, NoBusIsLight)
{
    application();
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    // Guards the premise: the socket path must not lead to a working bus.
    ASSERT_FALSE(none.isConnected());
    NQUAppearanceObserverLinux imp(none);
    EXPECT_EQ(imp.osInterfaceTheme(NQUStyle::scopeApplication), NQUStyle::themeLight);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
