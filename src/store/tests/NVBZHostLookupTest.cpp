#include "store/NVBZHostLookup.h"
#include "store/NVBZMemoryDownloader.h"
#include "store/tests/StoreTestSupport.h"

#include <QSignalSpy>

using storetest::TestServer;
using storetest::waitFor;

namespace {

class NetworkUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { storetest::ensureApp(); }
};

// The failure text of a finished future, or "" when it succeeded.
QString failureOf(QFuture<void> future)
{
    QString text;
    future.then([] {}).onFailed([&](const std::runtime_error& e) { text = QString::fromUtf8(e.what()); }).waitForFinished();
    return text;
}

TEST_F(NetworkUtilitiesTest, CallsDuringALookupShareIt)
{
    NVBZHostLookup lookup(QUrl(QStringLiteral("http://localhost:1/authorize")), nullptr);
    QFuture<void> first = lookup.exec();
    QFuture<void> second = lookup.exec();
    QFuture<void> third = lookup.exec();
    ASSERT_TRUE(waitFor([&] { return first.isFinished(); }));
    // One answer finishes all three together.
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(third.isFinished());
    for (auto* future : {&first, &second, &third})
        EXPECT_EQ(failureOf(*future), QString());

    QFuture<void> again = lookup.exec();  // a new lookup
    EXPECT_FALSE(again.isFinished());
    ASSERT_TRUE(waitFor([&] { return again.isFinished(); }));
    EXPECT_EQ(failureOf(again), QString());
}

TEST_F(NetworkUtilitiesTest, AnUnknownHostAnAbortAndDestructionFail)
{
    NVBZHostLookup unknown(QUrl(QStringLiteral("https://nonexistent-host.invalid/authorize")), nullptr);
    QFuture<void> failed = unknown.exec();
    ASSERT_TRUE(waitFor([&] { return failed.isFinished(); }));
    EXPECT_EQ(failureOf(failed), QStringLiteral("Host not available"));

    NVBZHostLookup aborted(QUrl(QStringLiteral("http://localhost/")), nullptr);
    QFuture<void> a = aborted.exec();
    QFuture<void> b = aborted.exec();
    aborted.abort();  // what the time limit does
    ASSERT_TRUE(a.isFinished() && b.isFinished());
    EXPECT_EQ(failureOf(a), QStringLiteral("Host not available"));
    EXPECT_EQ(failureOf(b), QStringLiteral("Host not available"));

    QFuture<void> orphan;
    {
        NVBZHostLookup destroyed(QUrl(QStringLiteral("http://localhost/")), nullptr);
        orphan = destroyed.exec();
    }
    ASSERT_TRUE(orphan.isFinished());
    EXPECT_EQ(failureOf(orphan), QStringLiteral("Host not available"));
    storetest::drainEvents();  // a late system answer reaches nobody
}

TEST_F(NetworkUtilitiesTest, MemoryDownloaderDeliversBodiesAndErrors)
{
    TestServer server;
    server.setConfig(QJsonObject{{"routes", QJsonObject{{"/avatar.png", QJsonObject{{"body", "PNGDATA"}}}}}});
    NVBZMemoryDownloader downloader(nullptr);
    QSignalSpy started(&downloader, &NVBZMemoryDownloader::downloadStarted);
    QSignalSpy finished(&downloader, &NVBZMemoryDownloader::downloadFinished);

    downloader.download(server.url("/avatar.png"), QStringLiteral("avatar"));
    downloader.download(server.url("/avatar.png"), QStringLiteral("avatar"));
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(downloader.isDownloading(QStringLiteral("avatar")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toString(), QStringLiteral("avatar"));
    EXPECT_EQ(finished.at(0).at(1).toByteArray(), QByteArray("PNGDATA"));
    EXPECT_EQ(finished.at(0).at(2).toString(), QString());
    EXPECT_FALSE(downloader.isDownloading(QStringLiteral("avatar")));
    EXPECT_EQ(server.count("/avatar.png"), 1);

    downloader.download(server.url("/missing"), QStringLiteral("avatar"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(finished.at(1).at(1).toByteArray(), QByteArray("not found"));
    EXPECT_TRUE(finished.at(1).at(2).toString().startsWith(QStringLiteral("Http error (404) : ")))
        << finished.at(1).at(2).toString().toStdString();

    downloader.download(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(storetest::closedPort())), QStringLiteral("down"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 3; }));
    EXPECT_TRUE(finished.at(2).at(2).toString().startsWith(QStringLiteral("Http error (0) : ")));
}

}  // namespace
