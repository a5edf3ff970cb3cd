/*
 * Runs the file downloader against a test server that can hold a body, drop a connection or answer
 * range requests in a chosen way. A download starts with a HEAD probe; the size and time it
 * reports, compared with the local file, decide between fetching the whole file, fetching the rest
 * and fetching nothing. The fixture records the signals as strings and keeps paths, errors and
 * progress details next to them. The server's request list then shows which way was taken, and
 * hashes show whether the file came out right.
 */
#include "store/NVBZClock.h"
#include "store/NVBZFileDownloader.h"
#include "store/tests/DownloadTestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace storetest;

namespace {

class FileDownloader : public ::testing::Test {
protected:
    FileDownloader()
    {
        ensureApp();
        // Made in the body and not in an initialiser, so that the application exists first.
        downloader = std::make_unique<NVBZFileDownloader>(folder.path());
        QObject::connect(downloader.get(), &NVBZFileDownloader::downloadStarted, [this](QString id) {
            events << QStringLiteral("started ") + id;
        });
        QObject::connect(downloader.get(), &NVBZFileDownloader::downloadAborted, [this](QString id) {
            events << QStringLiteral("aborted ") + id;
        });
        QObject::connect(downloader.get(), &NVBZFileDownloader::downloadFinished, [this](QString id, QString path) {
            events << QStringLiteral("finished ") + id;
            paths << path;
        });
        QObject::connect(downloader.get(), &NVBZFileDownloader::downloadFailed, [this](QString id, QString error) {
            events << QStringLiteral("failed ") + id;
            errors << error;
        });
        QObject::connect(downloader.get(), &NVBZFileDownloader::downloadProgressChanged, [this](QString id) {
            // Read during the signal, because the task and its details are gone after the end. A
            // missing task would be recorded as default details.
            const auto details = downloader->details(id);
            published.push_back(details.value_or(NVBZFileDownloader::Details{}));
        });
    }
    // Undoes a frozen clock even when a failed assertion left the test early, since the clock is
    // shared with later tests.
    ~FileDownloader() override { NVBZClock::release(); }

    QString local(const QString& name) const { return folder.filePath(name); }
    // Counts finished, failed and aborted events since the list was last cleared. A second
    // download in the same test therefore waits for 2, or clears events first.
    bool waitEnded(int count = 1)
    {
        return waitFor([&] {
            int ended = 0;
            for (const auto& e : events)
                ended += e.startsWith(QLatin1String("finished")) || e.startsWith(QLatin1String("failed")) ||
                         e.startsWith(QLatin1String("aborted"));
            return ended >= count;
        });
    }
    QString name = QStringLiteral("item.bin");

    QTemporaryDir folder;
    DownloadServer server;
    std::unique_ptr<NVBZFileDownloader> downloader;
    QStringList events;
    QStringList paths;
    QStringList errors;
    std::vector<NVBZFileDownloader::Details> published;
};

}  // namespace

TEST_F(FileDownloader, FullDownloadCarriesTheServersTime)
{
    const QByteArray bytes = server.addFile(name, 300000);
    downloader->download(server.url(name), QStringLiteral("id"));
    // The id counts as downloading from the call on, before the probe has been answered.
    EXPECT_TRUE(downloader->isDownloading(QStringLiteral("id")));
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(events, QStringList({"started id", "finished id"}));
    EXPECT_EQ(paths, QStringList{local(name)});
    EXPECT_EQ(fileSha256(local(name)), sha256(bytes));
    // Compared in whole seconds, which is the resolution of an HTTP date.
    EXPECT_EQ(QFileInfo(local(name)).lastModified().toSecsSinceEpoch(), server.modified(name).toSecsSinceEpoch());
    EXPECT_EQ(server.requests(), QStringList({"HEAD /item.bin", "GET /item.bin"}));
    EXPECT_FALSE(downloader->details(QStringLiteral("id")).has_value());  // the task is gone
    EXPECT_TRUE(published.empty());  // shorter than the publication interval
}

TEST_F(FileDownloader, ADroppedConnectionIsResumedWithARange)
{
    const QByteArray bytes = server.addFile(name, 400000);
    // The body stops at 150000 of 400000 bytes. The connection stays up until the "reset" marker
    // is touched below.
    server.setConfig({{"drop_after", 150000}});
    server.touch(QStringLiteral("drop"));
    downloader->download(server.url(name), QStringLiteral("id"));
    // The connection is reset only once the bytes were read: a connection lost before any byte
    // arrived is sent again by the network layer and would not show a resume. The part file
    // itself lags behind (the file's write buffer), the downloader's count does not.
    ASSERT_TRUE(waitFor([&] {
        const auto details = downloader->details(QStringLiteral("id"));
        return details && details->bytesReceived >= 150000;
    }));
    server.touch(QStringLiteral("reset"));
    ASSERT_TRUE(waitEnded());
    ASSERT_EQ(events.last(), QStringLiteral("failed id"));
    EXPECT_TRUE(errors.first().startsWith(QLatin1String("Http error (")));
    // After the failure the part on disk holds every byte received, so the next download can ask
    // for the range that starts at 150000.
    const qint64 partial = QFileInfo(local(name)).size();
    ASSERT_EQ(partial, 150000);

    server.clearRequests();
    downloader->download(server.url(name), QStringLiteral("id"));
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(events.last(), QStringLiteral("finished id"));
    EXPECT_EQ(fileSha256(local(name)), sha256(bytes));
    // The resume probes and asks for the rest. (The network layer may send the reset request
    // once more on a new connection; that answer reaches no download.)
    const QStringList requests = server.requests();
    const QString resumed = QStringLiteral("GET /item.bin bytes=%1-").arg(partial);
    // mid skips whatever was logged ahead of the new probe.
    EXPECT_EQ(requests.mid(requests.indexOf("HEAD /item.bin")), QStringList({"HEAD /item.bin", resumed}))
        << requests.join(", ").toStdString();
}

// A partial file with the server's time; how the server answers the range decides the rest.
TEST_F(FileDownloader, ARangeIsKeptOnlyOnAMatching206)
{
    const QByteArray bytes = server.addFile(name, 200000);
    // "honour" sends the rest, which is appended. "ignore" still needs a single GET, so its
    // complete body has to replace the part. With "wrong_start" the answer is unusable, and a
    // second GET without a range fetches the whole file.
    const struct {
        const char* range;
        int getRequests;
    } cases[] = {{"honour", 1}, {"ignore", 1}, {"wrong_start", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        server.setConfig({{"range", c.range}});
        server.clearRequests();
        events.clear();
        // Every round needs a fresh part, as the one before left a complete file. It carries the
        // server's time, without which no range would be asked for.
        writeFile(local(name), bytes.left(50000), server.modified(name));
        downloader->download(server.url(name), QStringLiteral("id"));
        ASSERT_TRUE(waitEnded());
        EXPECT_EQ(events.last(), QStringLiteral("finished id"));
        EXPECT_EQ(fileSha256(local(name)), sha256(bytes));  // never the whole file after the part
        const QStringList requests = server.requests();
        // value gives an empty string when the request is absent, so the check fails instead of
        // reading past the end.
        EXPECT_EQ(requests.value(1), QStringLiteral("GET /item.bin bytes=50000-"));
        EXPECT_EQ(requests.size(), 1 + c.getRequests);
        if (c.getRequests == 2) {
            EXPECT_EQ(requests.value(2), QStringLiteral("GET /item.bin"));
        }
    }
}

TEST_F(FileDownloader, StartsFromZeroWhenThePartCannotBeTrusted)
{
    const QByteArray bytes = server.addFile(name, 100000);
    const QDateTime serverTime = server.modified(name);
    // Each row breaks one condition for resuming: the server's time is unknown, it differs from
    // the local one, the local file is longer than the remote one, or the probe gives no answer to
    // compare with.
    const struct {
        const char* what;
        QJsonObject config;
        QByteArray local;
        QDateTime time;
    } cases[] = {
        {"no Last-Modified", {{"last_modified", false}}, bytes.left(1000), serverTime},
        {"another version", {}, bytes.left(1000), serverTime.addSecs(-3600)},
        {"larger local file", {}, bytes + QByteArray("tail"), serverTime},
        {"HEAD refused", {{"head", "forbidden"}}, bytes.left(1000), serverTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setConfig(c.config);
        server.clearRequests();
        events.clear();
        writeFile(local(name), c.local, c.time);
        downloader->download(server.url(name), QStringLiteral("id"));
        ASSERT_TRUE(waitEnded());
        EXPECT_EQ(events, QStringList({"started id", "finished id"}));
        EXPECT_EQ(fileSha256(local(name)), sha256(bytes));
        // A GET without a range means the local bytes were not reused. In the last row it also
        // shows that a refused HEAD does not end the download.
        EXPECT_EQ(server.requests(), QStringList({"HEAD /item.bin", "GET /item.bin"}));
    }
}

TEST_F(FileDownloader, ACompleteFileIsNotFetchedAgain)
{
    const QByteArray bytes = server.addFile(name, 5000);
    // Size and time both match the server's, so the probe alone settles it, and the download still
    // reports its start and end.
    writeFile(local(name), bytes, server.modified(name));
    downloader->download(server.url(name), QStringLiteral("id"));
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(events, QStringList({"started id", "finished id"}));
    EXPECT_EQ(server.requests(), QStringList{"HEAD /item.bin"});
}

TEST_F(FileDownloader, AbortKeepsThePartForALaterResume)
{
    const QByteArray bytes = server.addFile(name, 3000000);
    server.setConfig({{"hold_after", 1000000}});
    downloader->download(server.url(name), QStringLiteral("id"));
    downloader->abort(QStringLiteral("id"));  // the probe runs: ignored
    ASSERT_TRUE(waitFor([&] {
        const auto details = downloader->details(QStringLiteral("id"));
        return details && details->bytesReceived >= 1000000;
    }));
    downloader->abort(QStringLiteral("id"));
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(events, QStringList({"started id", "aborted id"}));
    EXPECT_EQ(QFileInfo(local(name)).size(), 1000000);
    // The part is stamped with the server's time on abort. The later resume depends on it, because
    // a part with another time is fetched from zero.
    EXPECT_EQ(QFileInfo(local(name)).lastModified().toSecsSinceEpoch(), server.modified(name).toSecsSinceEpoch());

    // Lifts the hold, which would otherwise stop the second transfer as well.
    server.setConfig({});
    server.clearRequests();
    downloader->download(server.url(name), QStringLiteral("id"));
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(events.last(), QStringLiteral("finished id"));
    EXPECT_EQ(fileSha256(local(name)), sha256(bytes));
    EXPECT_EQ(server.requests().value(1), QStringLiteral("GET /item.bin bytes=1000000-"));
}

TEST_F(FileDownloader, ARunningTransferIsNotStartedTwiceAndASupersededProbeDrivesNothing)
{
    server.addFile(QStringLiteral("first.bin"), 1000);
    const QByteArray second = server.addFile(QStringLiteral("second.bin"), 2000);
    downloader->download(server.url(QStringLiteral("first.bin")), QStringLiteral("id"));
    downloader->download(server.url(QStringLiteral("second.bin")), QStringLiteral("id"));  // first probe in flight
    ASSERT_TRUE(waitEnded());
    // Gives a late answer to the first probe the chance to do harm before the checks that nothing
    // came of it.
    drainEvents();
    EXPECT_EQ(events, QStringList({"started id", "started id", "finished id"}));
    EXPECT_EQ(paths, QStringList{local(QStringLiteral("second.bin"))});
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("first.bin"))));
    EXPECT_FALSE(server.requests().contains(QStringLiteral("GET /first.bin")));
    EXPECT_EQ(fileSha256(local(QStringLiteral("second.bin"))), sha256(second));

    server.addFile(QStringLiteral("third.bin"), 3000);
    server.setConfig({{"hold_after", 500}});
    events.clear();
    downloader->download(server.url(QStringLiteral("third.bin")), QStringLiteral("held"));
    ASSERT_TRUE(waitFor([&] {
        // Waits until the probe is over, since a start during the probe would replace the download
        // instead of being ignored.
        const auto task = downloader->findTask(QStringLiteral("held"));
        return task && task->state == NVBZDownloadCommon::Downloading;
    }));
    // The server has no other.bin, so a start that was accepted would show up as another "started"
    // or a failure.
    downloader->download(server.url(QStringLiteral("other.bin")), QStringLiteral("held"));  // ignored
    server.touch(QStringLiteral("release"));
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(events, QStringList({"started held", "finished held"}));
}

TEST_F(FileDownloader, FailuresCarryTheirTexts)
{
    {
        LogCapture log;
        QUrl signedLink = server.url(QStringLiteral("missing.bin"));
        // The query stands for the secret part of a signed link. In the log it has to appear as
        // "***".
        signedLink.setQuery(QStringLiteral("Expires=1&Signature=s3cr3t"));
        downloader->download(signedLink, QStringLiteral("404"));
        ASSERT_TRUE(waitEnded());
        EXPECT_EQ(log.count("s3cr3t"), 0);  // the link's signature stays out of the log
        EXPECT_EQ(log.count("missing.bin?***"), 1);
    }
    // The first 17 characters end with the space after the code. The text behind them is left out
    // of the comparison.
    EXPECT_EQ(errors.value(0).left(17), QStringLiteral("Http error (404) "));

    server.addFile(name, 10);
    // The folder does not exist and the downloader does not create it, so opening the local file
    // fails.
    NVBZFileDownloader nowhere(folder.filePath(QStringLiteral("no/such/folder")));
    QString error;
    QObject::connect(&nowhere, &NVBZFileDownloader::downloadFailed, [&](QString, QString text) { error = text; });
    nowhere.download(server.url(name), QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("Cannot open local file for download"));

    // No folder at all: the name is not taken from the root of the file system.
    NVBZFileDownloader unnamed{QString()};
    QObject::connect(&unnamed, &NVBZFileDownloader::downloadFailed, [&](QString, QString text) { error = text; });
    error.clear();
    unnamed.download(server.url(name), QStringLiteral("z"));
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("Cannot open local file for download"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + name));

    nowhere.download(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())), QStringLiteral("y"));
    // Clearing after the call works because the failure is reported from the event loop and not
    // from inside download.
    error.clear();
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    // Nothing listens on the port, so no HTTP status was received and the code is 0.
    EXPECT_TRUE(error.startsWith(QLatin1String("Http error (0) : "))) << error.toStdString();
}

TEST_F(FileDownloader, AUrlWithoutFileNameGetsAUuidName)
{
    downloader->download(server.url(QString()), QStringLiteral("id"));
    // Looked up before the wait, because the task is dropped when the download ends.
    const auto task = downloader->findTask(QStringLiteral("id"));
    ASSERT_TRUE(task);
    const QString fileName = QFileInfo(task->file.fileName()).fileName();
    // A UUID without braces has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(fileName.size(), 36);
    EXPECT_FALSE(QUuid::fromString(fileName).isNull());
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(events.last(), QStringLiteral("failed id"));  // the server has no file at "/"
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());  // a failed probe writes nothing
}

// Publications come at most every 500 ms of the store clock, with the speed per second.
TEST_F(FileDownloader, ProgressIsPublishedPerIntervalWithBytesPerSecond)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "unknown length" : "known length");
        const QByteArray bytes = server.addFile(name, 300000);
        // Without a local file, and with no time from the server, both rounds fetch the body from
        // its first byte.
        QFile::remove(local(name));
        // The marker left by the first round would release the second body at once.
        server.remove(QStringLiteral("release"));
        server.setConfig({{"hold_after", 100000}, {"chunked", chunked}, {"last_modified", false}});
        events.clear();
        published.clear();
        NVBZClock::freeze();
        downloader->download(server.url(name), QStringLiteral("id"));
        ASSERT_TRUE(waitFor([&] {
            const auto details = downloader->details(QStringLiteral("id"));
            return details && details->bytesReceived >= 100000;
        }));
        EXPECT_TRUE(published.empty());
        // The bytes so far arrived while the clock stood still. Now the interval is over, and the
        // first data after the release triggers the publication.
        NVBZClock::advance(std::chrono::milliseconds(2000));
        server.touch(QStringLiteral("release"));
        ASSERT_TRUE(waitEnded());
        ASSERT_FALSE(published.empty());
        const auto& first = published.front();
        EXPECT_GT(first.bytesReceived, 100000);
        // If 120000 bytes had arrived by then, the speed would be 60000 per second.
        EXPECT_EQ(first.speed, first.bytesReceived / 2);  // bytes over two seconds
        // A chunked answer does not state its length, so the total is reported as 0.
        EXPECT_EQ(first.bytesTotal, chunked ? 0u : 300000u);
        EXPECT_EQ(published.size(), 1u);  // the clock stands still after the first
        EXPECT_EQ(fileSha256(local(name)), sha256(bytes));
        NVBZClock::release();
    }
}
