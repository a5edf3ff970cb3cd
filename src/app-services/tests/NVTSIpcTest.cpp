// The single-instance hand-over over the local socket in the (private) runtime folder: the server
// against a Python peer that writes frames in various shapes, the client against a Python
// server, and the two together.
#include "app-services/NVTSIpcClient.h"
#include "app-services/NVTSIpcServer.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "app-threading/NVTSThreadManager.h"
#include "crash-reporting/Simulation.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QProcess>
#include <QUrl>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using AppServicesTest::LogLines;

// An upper bound in milliseconds, not a delay: the waits return as soon as their condition holds,
// so a passing test doesn't spend the 30 seconds.
constexpr int kWait = 30000;
// Has to match the wording the server logs. If the two drift apart, received() finds nothing, and
// the checks that expect no message would pass without proving anything.
const std::string kReceived = "Received data: ";

QString helper() { return QString::fromStdString(AppServicesTest::HelperPath("ipc_peer.py")); }

// Asks the server class for the path, so that the Python peer, the probe and the test's own
// QLocalServer all meet at the same socket.
QString socketPath() { return NVTSIpcServer::SocketPath(); }

// Collects the file-open events posted to the application object.
class FileOpenRecorder : public QObject {
public:
    // The application object must exist by now, so a recorder is created after EnsureApp() has
    // run.
    FileOpenRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    // Detached in the destructor's body, while both lists still exist, so no event can reach a
    // recorder whose members are gone.
    ~FileOpenRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList files;
    QStringList urls;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::FileOpen) {
            auto* open = static_cast<QFileOpenEvent*>(event);
            // A QFileOpenEvent made from a link that isn't a local file has an empty file():
            // "/tmp/x" lands in files, "tessaro:x" in urls.
            if (!open->file().isEmpty())
                files << open->file();
            else
                urls << open->url().toString();
        }
        // The recorder only watches: returning false lets the event travel on to the application
        // object.
        return false;
    }
};

// Runs the Python peer to its end while the GUI thread keeps serving events; its output.
std::string runPeer(const QStringList& arguments)
{
    QProcess peer;
    // The peer's error output, such as a Python traceback, goes to the test's own, which keeps
    // standard output free for the result returned below.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral("python3"), QStringList{helper()} + arguments);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // A peer that fails to start therefore still passes through the checks below.
    EXPECT_TRUE(peer.waitForStarted(kWait));
    // Polls the state instead of calling waitForFinished(), which would block this thread and hold
    // up the jobs the server hands to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, kWait));
    EXPECT_EQ(peer.exitCode(), 0) << arguments.join(' ').toStdString();
    return peer.readAllStandardOutput().trimmed().toStdString();
}

// Waits until every job already handed to the GUI thread has run.
void settleGuiThread()
{
    bool done = false;
    // The marker job queues up behind those handed over earlier, so once it has run they have too.
    // This relies on the main thread taking its jobs in order.
    NVTSThreadManager::dispatchToMainThread([&] { done = true; });
    // A timeout leaves only this helper, not the test that called it: the failure is recorded and
    // the caller goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait));
}

// Gives each test a fresh server that already accepts connections and has none open, with counters
// at zero and an empty crash-reporting record apart from what Start() adds.
class IpcServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServicesTest::EnsureApp();
        // Has to come before Start(), whose breadcrumb is the first one the Stop() test expects to
        // find in the record.
        CrashReportingSimulation::Reset();
        server = std::make_unique<NVTSIpcServer>();
        // The connection names no context object, so the lambda runs in whichever thread emits the
        // signal. That is what lets it tell whether the emission came from the GUI thread.
        QObject::connect(server.get(), &NVTSIpcServer::openWindow, [this] {
            ++openWindowCount;
            // Once false the flag stays false, so a single emission from a wrong thread shows even
            // if later ones are right.
            openWindowOnGuiThread = openWindowOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        server->Start();
        // Listening once a probe connects; the probe's end is awaited too.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                // Each poll uses a new socket, which closes when the lambda returns. A refused
                // attempt therefore leaves no state behind for the next.
                QLocalSocket probe;
                probe.connectToServer(socketPath());
                return probe.waitForConnected(1000);
            },
            kWait));
        // The tests later wait for the same zero as the sign that their own peer's connection is
        // over, so the probe must not be counted any more.
        ASSERT_TRUE(QTest::qWaitFor([this] { return server->GetConnectionCount() == 0; }, kWait));
    }
    void TearDown() override
    {
        // The server goes first, so that whatever it records while ending is wiped by the reset
        // and doesn't reach the next test.
        server.reset();
        CrashReportingSimulation::Reset();
    }

    // The messages logged as received (in order).
    std::vector<std::string> received() const
    {
        std::vector<std::string> messages;
        for (const auto& line : log.Lines()) {
            // Searched for anywhere in the line, since the log may put its own fields in front of
            // the text.
            const auto at = line.find(kReceived);
            if (at == std::string::npos)
                continue;
            std::string message = line.substr(at + kReceived.size());
            // Strips the line end the log added. A message that itself ended in CR or LF would
            // lose it too, so the cases use none.
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
                message.pop_back();
            messages.push_back(message);
        }
        return messages;
    }

    // Declared ahead of the server, so it is constructed earlier and destroyed later than the
    // object whose lines it collects.
    LogLines log;
    std::unique_ptr<NVTSIpcServer> server;
    int openWindowCount = 0;
    // Starts out true, so it says something only together with an openWindowCount above zero.
    bool openWindowOnGuiThread = true;
};

TEST_F(IpcServerTest, SplitsTheBytesIntoFramesAndHandsEachMessageToTheGuiThread)
{
    // 1024 bytes is 0x400, the length in the "largest frame" header. The next test sends 0x401 and
    // expects to be cut off.
    const std::string kilobyte(1024, 'a');
    std::string kilobyteHex;
    for (size_t i = 0; i < kilobyte.size(); ++i)
        kilobyteHex += "61";
    // Steps go to the peer as they are, with bytes in hex after "w:". The other two members are
    // the messages the log must gain and how many openWindow signals they cause.
    struct Case {
        const char* name;
        QStringList steps;
        std::vector<std::string> messages;
        int openWindow;
    };
    // A frame is a four-byte length, highest byte first, then that many bytes: 00000001 31 is the
    // message "1", the one text here that raises openWindow. A zero-length frame yields no message
    // and leaves the next frame readable. A frame cut short by the end of the connection is
    // dropped.
    const Case cases[] = {
        {"frame in pieces", {"w:0000", "p", "w:0005", "p", "w:6865", "p", "w:6c6c6f"}, {"hello"}, 0},
        {"two frames in one write", {"w:0000000131000000036162 63"}, {"1", "abc"}, 1},
        {"zero-length frame, then one more", {"w:00000000", "w:0000000132"}, {"2"}, 0},
        {"one", {"w:0000000131"}, {"1"}, 1},
        {"not a number", {"w:00000003616263"}, {"abc"}, 0},
        {"largest frame", {"w:00000400" + QString::fromStdString(kilobyteHex)}, {kilobyte}, 0},
        {"5 announced, 3 sent", {"w:00000005616263"}, {}, 0},
    };
    for (const auto& c : cases) {
        // The log and the counter run on through all cases, so each case compares only what was
        // added since this point.
        const auto before = received().size();
        const int openBefore = openWindowCount;
        QStringList arguments{"send", socketPath()};
        // Taken by value because remove() edits the string in place. It closes the gap in "62 63",
        // which is there for the reader.
        for (QString step : c.steps)
            arguments << step.remove(' ');
        runPeer(arguments);
        // The connection's end comes after all its bytes were read.
        ASSERT_TRUE(QTest::qWaitFor([this] { return server->GetConnectionCount() == 0; }, kWait)) << c.name;
        // Zero connections means the bytes were read, but their messages may still wait in the GUI
        // thread's queue. Checking before they ran could miss some.
        settleGuiThread();
        const auto all = received();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.messages) << c.name;
        EXPECT_EQ(openWindowCount - openBefore, c.openWindow) << c.name;
    }
    EXPECT_TRUE(openWindowOnGuiThread);
}

TEST_F(IpcServerTest, ALengthOutOfRangeClosesTheConnection)
{
    // Read as signed 32-bit numbers these are -1, the lowest int and 1025, so both the lower limit
    // and the first value above 1024 are covered.
    for (const char* header : {"ffffffff", "80000000", "00000401"}) {
        // A valid frame follows the bad header. It must not be handled, since after a wrong length
        // the server can't know where the next frame starts.
        const std::string outcome = runPeer({"send", socketPath(),
                                             QStringLiteral("w:%1").arg(QLatin1String(header)), "w:0000000131",
                                             "expect-close"});
        EXPECT_EQ(outcome, "closed") << header;
        ASSERT_TRUE(QTest::qWaitFor([this] { return server->GetConnectionCount() == 0; }, kWait));
    }
    // Needed before checking that nothing arrived, as a message still queued would otherwise go
    // unnoticed.
    settleGuiThread();
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(openWindowCount, 0);
    EXPECT_EQ(log.Count("out of range: connection closed"), 3);
}

TEST_F(IpcServerTest, OurClientBringsTheWindowForwardAndStopLeavesItsBreadcrumbs)
{
    // The client is one object shared by the tests, so a connection from an earlier test may still
    // exist until ConnectSocket() replaces it.
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    ASSERT_TRUE(client->ConnectSocket());
    EXPECT_TRUE(client->WriteToSocket("1"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return openWindowCount == 1; }, kWait));
    EXPECT_TRUE(openWindowOnGuiThread);
    EXPECT_TRUE(log.Contains("Open window because of second instance"));
    EXPECT_TRUE(log.Contains("Wrote data: 1"));

    server->Stop();
    server->Stop();  // a second stop does nothing
    std::vector<std::string> messages;
    const auto record = nlohmann::json::parse(CrashReportingSimulation::RecordJSON());
    for (const auto& crumb : record["breadcrumbs"]) {
        EXPECT_EQ(crumb["level"], "info");
        EXPECT_TRUE(crumb.contains("timestamp") && crumb.contains("thread-id"));
        messages.push_back(crumb["message"]);
    }
    // The first entry stems from Start() in SetUp(). Comparing the whole list also proves that the
    // second Stop() added no breadcrumb.
    EXPECT_EQ(messages, (std::vector<std::string>{"NVTSIpcServer::Start() - TCP listen thread started",
                                                  "NVTSIpcServer::Stop() - before dispatchToThread",
                                                  "NVTSIpcServer::Stop() - dispatchToThread",
                                                  "NVTSIpcServer::Stop() - after dispatchToThread"}));
    // Nobody listens any more: the client is refused at once.
    EXPECT_FALSE(client->ConnectSocket());
}

// Runs no NVTSIpcServer, which leaves the socket path free for the Python server or for nobody at
// all.
class IpcClientTest : public ::testing::Test {
protected:
    void SetUp() override { AppServicesTest::EnsureApp(); }
};

TEST_F(IpcClientTest, SendsOneFrameCutAtTheFirstNul)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The explicit size 5 keeps the NUL inside the string; without it the constructor would stop
    // at "ab". The announced length counts just the bytes before the NUL, here 2, and an empty
    // text still sends its header.
    const Case cases[] = {{"1", "0000000131"}, {std::string("ab\0cd", 5), "000000026162"}, {"", "00000000"}};
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    for (const auto& c : cases) {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral("python3"), {helper(), "serve", socketPath()});
        ASSERT_TRUE(peer.waitForStarted(kWait));
        ASSERT_TRUE(peer.waitForReadyRead(kWait));
        // Connecting earlier could be refused. Reading this line also takes it out of the output,
        // so that only the received bytes remain for the comparison below.
        ASSERT_EQ(peer.readLine().trimmed(), "ready");
        ASSERT_TRUE(client->ConnectSocket());
        EXPECT_TRUE(client->IsSocketConnected());
        EXPECT_TRUE(client->WriteToSocket(c.text));
        ASSERT_TRUE(peer.waitForFinished(kWait));
        EXPECT_EQ(peer.exitCode(), 0);
        EXPECT_EQ(peer.readAllStandardOutput().trimmed().toStdString(), c.bytes);
    }
}

TEST_F(IpcClientTest, ARefusedConnectionFailsAndIsLogged)
{
    LogLines log;
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    client->ConnectSocket();  // drops any earlier connection
    EXPECT_FALSE(client->WriteToSocket("1"));
    EXPECT_FALSE(client->IsSocketConnected());
    EXPECT_TRUE(log.Contains("Couldn't connect socket. Didn't write data: 1"));
    // The length's byte order, highest byte first. The next check goes the other way and shows the
    // result is signed: fffffffe becomes -2, not a large positive number.
    EXPECT_EQ(NVTSIpcClient::IntToArray(0x01020304), QByteArray::fromHex("01020304"));
    EXPECT_EQ(NVTSIpcServer::ArrayToInt(QByteArray::fromHex("fffffffe")), -2);
}

TEST_F(IpcServerTest, LinksAndFilesBecomeFileOpenEventsAndTheSocketIsTheOwnersOnly)
{
    FileOpenRecorder recorder;
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    ASSERT_TRUE(client->ConnectSocket());
    EXPECT_TRUE(client->WriteOpenItem("tessaro://store/item?id=7&x=<b>"));
    EXPECT_TRUE(client->WriteOpenItem("/tmp/Chain \xc3\xa4.tessaro"));
    EXPECT_FALSE(client->WriteOpenItem(""));
    // The type byte counts towards the frame, so a text of exactly the maximum length makes a
    // frame one byte too long and is refused.
    EXPECT_FALSE(client->WriteOpenItem(std::string(size_t(NVTSIpcServer::kMaxFrameLength), 'a')));
    // A frame of the open type written by another peer: the text after the type byte.
    runPeer({"send", socketPath(), QString::fromLatin1("w:0000000a" + QByteArray("\x02tessaro:x").toHex())});
    // The peer's frame announces 0x0a, that is 10 bytes: the type byte and the nine of
    // "tessaro:x". With the client's link and path that makes two urls and one file; the two
    // refused items must add nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.urls.size() == 2 && recorder.files.size() == 1; }, kWait));
    // The link passes through QUrl, which writes the angle brackets percent-encoded, while the
    // path below keeps its blank and its UTF-8 letter.
    EXPECT_EQ(recorder.urls, (QStringList{"tessaro://store/item?id=7&x=%3Cb%3E", "tessaro:x"}));
    EXPECT_EQ(recorder.files, QStringList{QString::fromUtf8("/tmp/Chain \xc3\xa4.tessaro")});
    EXPECT_EQ(openWindowCount, 0);

    const auto permissions = QFile::permissions(socketPath());
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
    // Connecting to a Unix socket takes write permission on its file, so with these bits clear
    // other users can't hand anything over.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther));
}

TEST_F(IpcClientTest, AnOpenItemIsOneFrameOfItsTypeByte)
{
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral("python3"), {helper(), "serve", socketPath(), "2"});
    ASSERT_TRUE(peer.waitForStarted(kWait));
    ASSERT_TRUE(peer.waitForReadyRead(kWait));
    ASSERT_EQ(peer.readLine().trimmed(), "ready");
    ASSERT_TRUE(client->ConnectSocket());
    EXPECT_TRUE(client->WriteToSocket("1"));
    EXPECT_TRUE(client->WriteOpenItem("tessaro:a"));
    ASSERT_TRUE(peer.waitForFinished(kWait));
    // Two frames in a row: "1" with length 1 and no type byte, then length 10 for the type byte 02
    // and the nine bytes of "tessaro:a".
    EXPECT_EQ(peer.readAllStandardOutput().trimmed().toStdString(), "0000000131" "0000000a" "02" "7465737361726f3a61");
}

TEST(IpcServerSocketTaken, ALiveListenerIsKeptAndAStaleSocketReplaced)
{
    AppServicesTest::EnsureApp();
    LogLines log;
    {
        // Takes the path before the server starts. The scope matters as well: its end closes the
        // holder and removes the socket file, without which the bind() further down would fail.
        QLocalServer holder;
        ASSERT_TRUE(holder.listen(socketPath()));
        NVTSIpcServer server;
        server.Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.Contains("Could not listen on " + socketPath().toStdString()); },
                                    kWait));
        for (const auto& line : log.Lines())
            if (line.find("Could not listen") != std::string::npos) {
                EXPECT_NE(line.find("ERR"), std::string::npos) << line;
            }
        server.Stop();
        // Checked after Stop(), so that ending a server which never got the socket is covered too.
        EXPECT_TRUE(holder.isListening());
    }
    // A socket file nobody listens on, as an instance that was killed leaves it.
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {"-c", "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])", socketPath()});
    ASSERT_TRUE(QFile::exists(socketPath()));
    NVTSIpcServer server;
    server.Start();
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    // Polled, because Start() can return before the socket accepts connections.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->ConnectSocket(); }, kWait));
    EXPECT_TRUE(client->WriteToSocket("1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.Contains("Open window because of second instance"); }, kWait));
    server.Stop();
}

// The names other code connects to: the two signals, then the three private slots.
TEST(IpcServerMetaObject, DeclaresItsSignalsAndPrivateSlots)
{
    const QMetaObject& meta = NVTSIpcServer::staticMetaObject;
    EXPECT_STREQ(meta.superClass()->className(), "QObject");
    const char* const methods[] = {"openWindow()", "close()", "ReadyRead()", "ClientDisconnected()",
                                   "ClientConnected()"};
    // One below the class's first own method, so that the first name may sit exactly at the
    // offset.
    int previous = meta.methodOffset() - 1;
    for (const char* signature : methods) {
        const int index = meta.indexOfMethod(signature);
        // A missing name gives -1 and fails here, and so does one declared out of order, as each
        // index must exceed the one before.
        EXPECT_GT(index, previous) << signature;
        previous = index;
    }
    EXPECT_EQ(meta.method(meta.indexOfMethod("openWindow()")).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(meta.method(meta.indexOfMethod("close()")).methodType(), QMetaMethod::Signal);
    for (const char* slot : {"ReadyRead()", "ClientDisconnected()", "ClientConnected()"}) {
        const QMetaMethod method = meta.method(meta.indexOfSlot(slot));
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot) << slot;
        EXPECT_EQ(method.access(), QMetaMethod::Private) << slot;
    }
    // Exactly the five listed above: a signal or slot added to the class has to be added to this
    // test as well.
    EXPECT_EQ(meta.methodCount() - meta.methodOffset(), 5);
}

}  // namespace
