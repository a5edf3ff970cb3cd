/*
 * Runs the download manager against a test file server and checks the signals it sends, the
 * history it keeps and the history.json it writes. The fixture turns the signals into one ordered
 * list of strings such as "started p1", so a test can wait for an event and also compare the
 * sequence. Replies arrive through the event loop, so checks placed right after startDownload see
 * the state before any answer, and later states need a wait. Where a transfer has to stay open,
 * the server's hold_after stops its body part way.
 */
#include "store/NVBZClock.h"
#include "store/NVBZDownloadManager.h"
#include "store/tests/DownloadTestSupport.h"

#include <gtest/gtest.h>

using namespace storetest;
using namespace NVBZDownloadCommon;

namespace {

// The manager is a local of each test and so dies before the fixture, which keeps the lambdas
// capturing this from outliving the events list.
class DownloadManager : public ::testing::Test {
protected:
    DownloadManager() { ensureApp(); }

    std::unique_ptr<NVBZDownloadManager> makeManager()
    {
        auto manager = std::make_unique<NVBZDownloadManager>(files.path(), historyFolder.path());
        // Returns a slot that prefixes the id with the event's name. The captured pointer refers
        // to a string literal, so it stays valid for as long as the connection.
        const auto record = [this](const char* what) {
            return [this, what](QString id) { events << QString::fromLatin1(what) + QLatin1Char(' ') + id; };
        };
        QObject::connect(manager.get(), &NVBZDownloadManager::downloadStarted, record("started"));
        QObject::connect(manager.get(), &NVBZDownloadManager::downloadAborted, record("aborted"));
        QObject::connect(manager.get(), &NVBZDownloadManager::downloadFinished,
                         [this](QString id, QString) { events << QStringLiteral("finished ") + id; });
        QObject::connect(manager.get(), &NVBZDownloadManager::downloadFailed,
                         [this](QString id, QString) { events << QStringLiteral("failed ") + id; });
        QObject::connect(manager.get(), &NVBZDownloadManager::historyChanged,
                         [this] { events << QStringLiteral("history"); });
        return manager;
    }
    // Looks at the whole list, so an earlier occurrence already satisfies it. Waiting for a
    // repeated event needs a count instead, as the second "finished p1" does.
    bool waitFor(const QString& event)
    {
        // The qualification is needed because the member hides the namespace function of the same
        // name.
        return storetest::waitFor([&] { return events.contains(event); });
    }
    QByteArray historyFile() const
    {
        // A file that cannot be opened reads as an empty array, which differs from the "[]" of an
        // empty history. Comparing with "[]" therefore also proves that the file was written.
        QFile file(historyFolder.filePath(QStringLiteral("history.json")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir files;
    QTemporaryDir historyFolder;
    DownloadServer server;
    QStringList events;
};

}  // namespace

TEST_F(DownloadManager, ADownloadRunsThroughItsEntry)
{
    const QByteArray bytes = server.addFile(QStringLiteral("preset.xml"), 20000);
    auto manager = makeManager();
    EXPECT_EQ(manager->downloadProgress(), -1);  // empty history
    std::vector<DownloadStatus> seen;
    QObject::connect(manager.get(), &NVBZDownloadManager::downloadFinished, [&](QString id, QString path) {
        seen.push_back(manager->downloadEntry(id)->status);  // the entry is updated first
        EXPECT_EQ(fileSha256(path), sha256(bytes));
        EXPECT_EQ(path, files.filePath(QStringLiteral("preset.xml")));
    });
    manager->startDownload(server.url(QStringLiteral("preset.xml")), QStringLiteral("p1"), Preset,
                           QStringLiteral("Prését"), QVariant(7));
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("p1"))->status, Downloading);
    EXPECT_EQ(events, QStringList{"started p1"});
    EXPECT_EQ(historyFile(), QByteArray("[]"));  // unfinished entries stay out of the file
    ASSERT_TRUE(waitFor(QStringLiteral("finished p1")));
    EXPECT_EQ(seen, std::vector<DownloadStatus>{Completed});
    EXPECT_EQ(manager->downloadProgress(), -1);  // nothing running
    EXPECT_TRUE(historyFile().contains("\"name\": \"Prését\""));
    EXPECT_TRUE(historyFile().contains("\"status\": \"completed\""));

    // A finished id is reused in place and downloads again.
    manager->startDownload(server.url(QStringLiteral("preset.xml")), QStringLiteral("p1"), Preset,
                           QStringLiteral("Again"), QVariant());
    EXPECT_EQ(manager->downloadHistory().size(), 1u);
    // The first batch ended with p1, so restarting the same id moves its entry from generation 0
    // to 1.
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("p1"))->generation, 1);
    ASSERT_TRUE(storetest::waitFor([&] { return events.count(QStringLiteral("finished p1")) == 2; }));

    // Unknown ids: events of a removed entry are dropped.
    server.addFile(QStringLiteral("gone.xml"), 30000);
    manager->startDownload(server.url(QStringLiteral("gone.xml")), QStringLiteral("gone"), Preset,
                           QStringLiteral("Gone"), QVariant());
    // Removal does not stop the transfer: the file still reaches its 30000 bytes below, but its
    // end is no longer reported.
    manager->removeEntry(QStringLiteral("gone"));
    EXPECT_EQ(events.last(), QStringLiteral("history"));
    manager->removeEntry(QStringLiteral("gone"));
    EXPECT_EQ(events.count(QStringLiteral("history")), 1);
    // The file gets the server's time in the step that reports the end.
    const QString gone = files.filePath(QStringLiteral("gone.xml"));
    // With the entry gone no signal can be awaited, so the file itself is watched. The size alone
    // could match before the end was handled.
    ASSERT_TRUE(storetest::waitFor([&] {
        return QFileInfo(gone).size() == 30000 && QFileInfo(gone).lastModified() == server.modified(QStringLiteral("gone.xml"));
    }));
    drainEvents();
    EXPECT_FALSE(events.contains(QStringLiteral("finished gone")));
}

TEST_F(DownloadManager, OneIdTwiceWhileRunningKeepsOneTransfer)
{
    server.addFile(QStringLiteral("big.bin"), 200000);
    server.setConfig({{"hold_after", 1000}});
    auto manager = makeManager();
    const QUrl url = server.url(QStringLiteral("big.bin"));
    manager->startDownload(url, QStringLiteral("x"), Vst, QStringLiteral("X"), QVariant());
    // By now the probe is over and the body is held, so the next start meets a running transfer.
    ASSERT_TRUE(storetest::waitFor([&] { return server.requests().size() == 2; }));  // HEAD and GET
    manager->startDownload(url, QStringLiteral("x"), Vst, QStringLiteral("X again"), QVariant());
    // The second start rewrites the entry, with the new name and status Init, and is announced
    // again, yet no third request follows.
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("x"))->status, Init);
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("x"))->name, QStringLiteral("X again"));
    EXPECT_EQ(events, QStringList({"started x", "started x"}));
    manager->abortDownload(QStringLiteral("x"));
    ASSERT_TRUE(waitFor(QStringLiteral("aborted x")));
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("x"))->status, Aborted);
    EXPECT_EQ(server.requests().size(), 2);
    manager->abortDownload(QStringLiteral("none"));  // no transfer: nothing happens
}

TEST_F(DownloadManager, ProgressCombinesTheRunningBatch)
{
    auto manager = makeManager();
    std::vector<int> progress;
    // Sampled inside the signal, because the combined value falls back to -1 once the batch has
    // ended.
    QObject::connect(manager.get(), &NVBZDownloadManager::downloadProgressChanged,
                     [&](QString) { progress.push_back(manager->downloadProgress()); });
    server.addFile(QStringLiteral("a.bin"), 300000);
    server.addFile(QStringLiteral("b.bin"), 100000);
    server.setConfig({{"hold_after", 50000}});
    NVBZClock::freeze();
    manager->startDownload(server.url(QStringLiteral("a.bin")), QStringLiteral("a"), Vst, QStringLiteral("A"), {});
    manager->startDownload(server.url(QStringLiteral("b.bin")), QStringLiteral("b"), Vst, QStringLiteral("B"), {});
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("b"))->generation, 0);
    EXPECT_EQ(manager->downloadProgress(), -1);  // no totals published yet
    // A HEAD and a GET for each file: both transfers are under way before the clock moves.
    ASSERT_TRUE(storetest::waitFor([&] { return server.requests().size() == 4; }));
    NVBZClock::advance(std::chrono::milliseconds(1000));
    server.touch(QStringLiteral("release"));
    ASSERT_TRUE(waitFor(QStringLiteral("finished a")));
    ASSERT_TRUE(waitFor(QStringLiteral("finished b")));
    // Each publication comes with at least 50000 of its 300000 or 100000 bytes.
    ASSERT_FALSE(progress.empty());
    for (const int percent : progress) {
        // The low end is 50000 bytes of one file against both totals: 50000 of 400000 is 12.5
        // percent, or 12 as a whole number.
        EXPECT_GE(percent, 12);
        EXPECT_LE(percent, 100);
    }
    EXPECT_EQ(manager->downloadProgress(), -1);  // both ended: a new batch has nothing yet
    NVBZClock::release();

    // With finished entries only it stays -1; a new download opens the next generation.
    manager->startDownload(server.url(QStringLiteral("b.bin")), QStringLiteral("c"), Vst, QStringLiteral("C"), {});
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("c"))->generation, 1);
    ASSERT_TRUE(waitFor(QStringLiteral("finished c")));
}

TEST_F(DownloadManager, CleaningAndMarking)
{
    {
        QFile file(historyFolder.filePath(QStringLiteral("history.json")));
        file.open(QIODevice::WriteOnly);
        // The second record claims a running download that has no transfer behind it, so loading
        // turns it into Failed. The unknown type of the third does not cost it its entry.
        file.write(R"([{"id":"1","name":"One","type":"vst","status":"completed"},
                       {"id":"2","name":"Two","type":"preset","status":"downloading"},
                       {"id":"3","name":"Three","type":"weird","status":"aborted"}])");
    }
    auto manager = makeManager();
    ASSERT_EQ(manager->downloadHistory().size(), 3u);
    EXPECT_EQ(manager->downloadEntry(QStringLiteral("2"))->status, Failed);
    // Scheduling leaves the entries in memory and sends no signal, but the file is already written
    // without them. Repeating it changes nothing.
    manager->scheduleCleanHistory();
    manager->scheduleCleanHistory();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(manager->downloadHistory().size(), 3u);
    EXPECT_EQ(historyFile(), QByteArray("[]"));
    manager->cleanHistory();
    EXPECT_EQ(events, QStringList{"history"});
    EXPECT_TRUE(manager->downloadHistory().empty());
    // Cleaning an empty history is silent, so the event count stays at one.
    manager->cleanHistory();
    EXPECT_EQ(events, QStringList{"history"});
}

TEST_F(DownloadManager, DynamicModeHidesFinishedEntriesAndDropsEarlierBatches)
{
    server.addFile(QStringLiteral("d.bin"), 1000);
    auto manager = makeManager();
    manager->setDynamicMode(true);
    manager->startDownload(server.url(QStringLiteral("d.bin")), QStringLiteral("d1"), Preset, QStringLiteral("D"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("finished d1")));
    EXPECT_TRUE(manager->downloadHistory().empty());  // its generation is over
    // The server has no such file. A failed entry is hidden like a finished one when its batch is
    // over.
    manager->startDownload(server.url(QStringLiteral("missing")), QStringLiteral("d2"), Preset, QStringLiteral("M"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("failed d2")));
    EXPECT_TRUE(manager->downloadHistory().empty());
}
