/*
 * Runs the update downloader against local HTTP and HTTPS servers and checks what it reports for
 * each download. The fixture turns both of its signals, success and failure, into one list of
 * outcomes, and run() starts a download and spins the event loop until that list grows. The tests
 * cover a delivered body, the error value and log line of several failures, a second start while a
 * download is running, and a server that does not answer.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "qt-core/Components/NVQTSWUpdateDownloader.h"
#include "qt-core/Components/NVQTUserAgent.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace QtCoreUpdateTest;

namespace {

// Merges both signals into one record. The int can hold -1 for "nothing reported", a value outside
// the network error codes.
struct Outcome {
    QString task;
    QByteArray body;
    int error = -1;  // -1: none yet; 0: success
};

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtCoreGuiTest::Application();
        TrustTestRoot();
        QObject::connect(&downloader, &NVQTSWUpdateDownloader::fileDownloaded, [this](QString task, QByteArray body) {
            outcomes.push_back({task, body, 0});
        });
        QObject::connect(&downloader, &NVQTSWUpdateDownloader::fileDownloadFailed,
                         [this](QString task, QNetworkReply::NetworkError error) {
                             outcomes.push_back({task, {}, int(error)});
                         });
    }
    // Compares the number of outcomes before and after, so an earlier result is not mistaken for
    // this one. On a timeout the test fails and an Outcome with error -1 comes back.
    Outcome run(const QString& task, const QUrl& url) {
        const size_t before = outcomes.size();
        downloader.startDownload(task, url);
        EXPECT_TRUE(WaitFor([&] { return outcomes.size() > before; }));
        return outcomes.size() > before ? outcomes.back() : Outcome{};
    }

    NVQTSWUpdateDownloader downloader{nullptr};
    std::vector<Outcome> outcomes;
};

TEST_F(DownloaderTest, DeliversTheBodyWithTheUserAgentAndProgress) {
    TestServer server(TestServer::Https);
    server.put("feed.json", "{\"Manual\":{}}");
    QSignalSpy progress(&downloader, &NVQTSWUpdateDownloader::currentDownloadProgress);
    const Outcome outcome = run("Update File", server.url("/feed.json"));
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.task, "Update File");
    EXPECT_EQ(outcome.body, "{\"Manual\":{}}");
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last().at(0).toString(), "Update File");
    // The expected text comes from the same function and flags as the downloader should use, so
    // the check follows the running system instead of a fixed string.
    const QByteArray agent = NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoFlags(0x1D)).toUtf8();
    EXPECT_TRUE(server.requestLog().contains("GET /feed.json " + agent)) << server.requestLog().constData();
}

TEST_F(DownloaderTest, FailuresCarryTheirErrorValues) {
    TestServer http(TestServer::Http);
    TestServer https(TestServer::Https);
    TestServer selfSigned(TestServer::HttpsSelfSigned);
    // The file exists on the plain HTTP server, so the redirect case can fail only because the
    // downgrade from https is refused.
    http.put("pkg", "payload");
    // The empty body shows a rule of the downloader: a reply without content counts as a failure
    // and is given the same error value as a 404.
    struct Case {
        const char* what;
        QUrl url;
        int error;
        const char* logLine;
    } cases[] = {
        {"404", https.url("/missing"), QNetworkReply::ContentNotFoundError, "(http code: 404)"},
        {"empty body", https.url("/empty"), QNetworkReply::ContentNotFoundError, "SW File failed with empty reply"},
        {"https to http redirect", https.url("/redirect?to=" + http.url("/pkg").toString()),
         QNetworkReply::InsecureRedirectError, "SW File failed with code"},
        {"self-signed server", selfSigned.url("/pkg"), QNetworkReply::SslHandshakeFailedError, "got an ssl error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        QtCoreTest::LogCapture log;
        const Outcome outcome = run("SW File", c.url);
        EXPECT_EQ(outcome.task, "SW File");
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_TRUE(log.Contains(c.logLine));
    }
    QtCoreTest::LogCapture log;
    run("SW File", https.url("/missing"));
    // The body the server sends with its error page is logged as well.
    EXPECT_TRUE(log.Contains("(text: no such page)"));
}

TEST_F(DownloaderTest, ASecondStartFailsTheFirstWithCancelled) {
    TestServer server(TestServer::Http);
    server.put("feed.json", "{}");
    downloader.startDownload("SW File", server.url("/stall"));
    // Waits until the server has seen the request, so that the first download is really under way
    // when the second one starts.
    ASSERT_TRUE(WaitFor([&] { return server.requestLog().contains("/stall"); }));
    downloader.startDownload("Update File", server.url("/feed.json"));
    ASSERT_EQ(outcomes.size(), 1u);  // reported from inside startDownload
    EXPECT_EQ(outcomes[0].task, "SW File");
    EXPECT_EQ(outcomes[0].error, QNetworkReply::OperationCanceledError);
    ASSERT_TRUE(WaitFor([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1].error, 0);

    QtCoreTest::LogCapture log;
    downloader.stopDownload();  // nothing runs: nothing happens
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(log.lines.empty());
}

// With a limit of 300 milliseconds the transfer is aborted, so a timeout carries the same error
// value as a cancelled download.
TEST_F(DownloaderTest, AStalledServerTimesOut) {
    TestServer server(TestServer::Http);
    downloader.setTransferTimeout(300);
    const Outcome outcome = run("SW File", server.url("/stall"));
    EXPECT_EQ(outcome.error, QNetworkReply::OperationCanceledError);
}

}  // namespace
