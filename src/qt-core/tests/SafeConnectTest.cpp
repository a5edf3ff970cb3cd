/*
 * Checks the qt-core helpers for image paths, signal connections and window raising by their
 * observable effects. The connection tests hook a sender's objectNameChanged to the same signal of
 * a receiver, so one rename of the sender shows how many connections exist. Refusals are read from
 * the log through LogCapture, which has to be alive before the call under test. The window test
 * builds its own QApplication and pumps events by hand, because window state changes arrive
 * through the event loop.
 */
#include "TestSupport.h"

#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemUtility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

namespace {

// Counts how often the receiver re-emits the sender's objectNameChanged: once per connection.
int relayedEmissions(QObject& sender, QObject& receiver) {
    // The spy watches the receiver, whose own name never changes, so what it counts came through a
    // connection. Appending a letter guarantees a new name; setObjectName emits nothing when the
    // name stays the same.
    QSignalSpy spy(&receiver, &QObject::objectNameChanged);
    sender.setObjectName(sender.objectName() + "x");
    return int(spy.count());
}

}  // namespace

TEST(RetinaSupport, PathsAndNames) {
    // The path is folder, slash, name, an optional "@2x", a dot and the extension. An empty name
    // is not refused and still gives ":/images/.png".
    EXPECT_EQ(NVQTRetinaSupport::GetRetinaImageStr("logo", ":/images", "png"), ":/images/logo@2x.png");
    EXPECT_EQ(NVQTRetinaSupport::GetNormalImageStr("logo", ":/images", "png"), ":/images/logo.png");
    EXPECT_EQ(NVQTRetinaSupport::GetImageStr("", ":/images", "png", false), ":/images/.png");
    EXPECT_EQ(NVQTRetinaSupport::GetImageStr("logo", ":/images", "png", true), ":/images/logo@2x.png");
    // The cast selects the overload that takes a widget. A null widget gives an empty string, not
    // the normal image's path.
    EXPECT_EQ(NVQTRetinaSupport::GetImageStr(static_cast<const QWidget*>(nullptr), "logo", ":/images", "png"), "");
    using Pair = std::pair<std::string, std::string>;
    // The split happens at the last dot, so "archive.tar.gz" gives "archive.tar" and "gz". With no
    // dot, or with nothing before or after it, both halves come back empty.
    const struct {
        const char* file;
        Pair split;
    } cases[] = {{"archive.tar.gz", {"archive.tar", "gz"}}, {"a.b.png", {"a.b", "png"}}, {"README", {}},
                 {".png", {}},                              {"name.", {}}};
    for (const auto& c : cases) EXPECT_EQ(NVQTRetinaSupport::GetNameAndExtensionFromFileName(c.file), c.split) << c.file;
}

TEST(SafeConnect, RefusedConnectionsAreLoggedWithTheirTexts) {
    QObject sender, receiver;
    QtCoreTest::LogCapture log;
    const auto refused = NVQTSafeConnect::SafeConnect(&sender, SIGNAL(noSuchSignal()), &receiver, SLOT(deleteLater()));
    EXPECT_FALSE(refused);
    // Qt's SIGNAL and SLOT macros put a 2 or a 1 in front of the signature, and the logged text
    // keeps these digits.
    EXPECT_TRUE(log.Contains("SafeConnection failed: 2noSuchSignal() 1deleteLater()"));

    // Without clearing, the line from the first refusal would satisfy the next check as well.
    log.lines.clear();
    const auto nullSender = NVQTSafeConnect::SafeConnect(static_cast<QObject*>(nullptr), &QObject::objectNameChanged,
                                                         &receiver, &QObject::objectNameChanged);
    EXPECT_FALSE(nullSender);
    EXPECT_TRUE(log.Contains("SafeConnection failed"));
    log.lines.clear();
    NVQTSafeConnect::LogQString("Grüße aus dem Log");
    EXPECT_TRUE(log.Contains("Grüße aus dem Log"));
}

TEST(SafeConnect, ConnectOnceLeavesOneConnection) {
    QObject sender, receiver;
    const char* signal = SIGNAL(objectNameChanged(QString));
    EXPECT_TRUE(NVQTSafeConnect::SafeConnectOnce(&sender, signal, &receiver, signal));
    EXPECT_TRUE(NVQTSafeConnect::SafeConnectOnce(&sender, signal, &receiver, signal));
    // Two successful calls leave one connection: the repeated call reports success but adds no
    // second relay.
    EXPECT_EQ(relayedEmissions(sender, receiver), 1);
    // The final false permits duplicates, so this connection joins the existing one and a single
    // rename is relayed twice.
    NVQTSafeConnect::SafeConnect(&sender, signal, &receiver, signal, Qt::AutoConnection, false);
    EXPECT_EQ(relayedEmissions(sender, receiver), 2);

    // Fresh objects keep the count free of the connections made above. Here the final true asks
    // for uniqueness with member function pointers, and the second call must still return a valid
    // connection.
    QObject memberSender, memberReceiver;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(NVQTSafeConnect::SafeConnect(&memberSender, &QObject::objectNameChanged, &memberReceiver,
                                                 &QObject::objectNameChanged, Qt::AutoConnection, true));
    EXPECT_EQ(relayedEmissions(memberSender, memberReceiver), 1);

    QObject metaSender, metaReceiver;
    const QMetaMethod changed = QMetaMethod::fromSignal(&QObject::objectNameChanged);
    // The QMetaMethod form is called without a uniqueness argument, yet repeating it must also
    // leave one connection.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(NVQTSafeConnect::SafeConnect(&metaSender, changed, &metaReceiver, changed, Qt::DirectConnection));
    EXPECT_EQ(relayedEmissions(metaSender, metaReceiver), 1);

    int calls = 0;
    QObject functorSender, context;
    EXPECT_TRUE(NVQTSafeConnect::SafeConnect(&functorSender, &QObject::objectNameChanged, &context, [&calls] { ++calls; }));
    functorSender.setObjectName("y");
    EXPECT_EQ(calls, 1);
}

TEST(SystemUtility, BringWindowToFrontRestoresAMinimisedWindow) {
    // QApplication keeps references to argc and argv, so both must outlive it; they are declared
    // first for that reason.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    // Lets the platform deliver the minimised state before it is asserted.
    QApplication::processEvents();
    ASSERT_TRUE(window.isMinimized());

    NVQTSystemUtility::BringWindowToFront(&window, true);  // modal, not a dialog: nothing
    EXPECT_TRUE(window.isMinimized());
    NVQTSystemUtility::BringWindowToFront(&window, false);
    QApplication::processEvents();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    NVQTSystemUtility::BringWindowToFront(nullptr, false);
    EXPECT_EQ(NVQTRetinaSupport::GetImageStr(&window, "logo", ":/images", "png"), ":/images/logo.png");  // ratio 1.0

    QDialog dialog;
    // The timer can only fire once an event loop runs, which here is the dialog's modal one. It
    // must be queued before the blocking call, or nothing would close the dialog.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    NVQTSystemUtility::BringWindowToFront(&dialog, true);  // runs modally until accepted
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
