// The screen-saver signal of a private session bus becomes the distributed screen-unlock notice.
#include "appkit/NSNotificationCenter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the real path end to end: a bus daemon, the subscription made while the application object
// is constructed, and signals sent by separate dbus-send processes. The order of the set-up
// matters, since the subscription is attempted once, at construction.
TEST(ScreenUnlockNoticeTest, TheScreenSaverGoingInactiveIsTheUnlockNotice)
{
    // A private session bus, in place before the application object subscribes.
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(daemon, nullptr);
    char address[512] = {}, pid[32] = {};
    // The two reads follow the order in which the daemon prints its lines, first the address and
    // then the process identifier.
    ASSERT_NE(fgets(address, sizeof address, daemon), nullptr) << "dbus-daemon is missing";
    ASSERT_NE(fgets(pid, sizeof pid, daemon), nullptr);
    pclose(daemon);
    // The daemon forks into the background and survives pclose, so it has to be ended by its
    // process identifier. Being declared before the application object, this guard is destroyed
    // after it, and the bus outlives its client.
    struct Stop {
        pid_t pid;
        ~Stop() { kill(pid, SIGTERM); }
    } stop{pid_t(std::atoi(pid))};
    std::string busAddress = address;
    // fgets keeps the line's newline, which would otherwise become part of the address.
    busAddress.erase(busAddress.find_last_not_of("\n") + 1);
    // Must precede the application object, whose start-up function opens the session bus; the
    // dbus-send processes inherit the variable too.
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);

    // Qt keeps references to argc and argv, so both must live as long as the application object.
    int argc = 1;
    char name[] = "appkit-screen-unlock-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    int notices = 0;
    bool onMainThread = true;
    auto& center = NSDistributedNotificationCenter::defaultCenter();
    center.addObserver(&notices, "com.apple.screenIsUnlocked", [&](const NSNotification&) {
        ++notices;
        onMainThread = onMainThread && QThread::currentThread() == application.thread();
    });
    const auto emitSignal = [](const QString& path, const QString& member, const QString& value) {
        EXPECT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", path, member, value}), 0);
    };
    // The true signal goes first, so that it has passed the bus by the time the false one is
    // counted.
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true");
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:false");
    // The wait runs the event loop, without which no signal would reach the listener on this
    // thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30000));
    EXPECT_EQ(notices, 1);  // locking is no unlock
    emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged", "boolean:false");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 2; }, 30000));
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.Other.ActiveChanged", "boolean:false");
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:false");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices >= 3; }, 30000));
    EXPECT_EQ(notices, 3);  // another interface's signal of the same name is not
    EXPECT_TRUE(onMainThread);
    center.removeObserver(&notices);
}

}  // namespace
