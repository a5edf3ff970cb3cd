// The notification window with Qt WebEngine: a page from a local https server loads, a second
// request reloads it in the same window, links follow the navigation rule.
#include "app/views/NVTSNotificationWindow.h"
#include "app/views/NVTSNotificationWindowWebEnginePage.h"
#include "qt-core/tests/UpdateTestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace QtCoreUpdateTest;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "app-notification-window-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(NotificationWindow, LoadsAndReloadsInOneWindow) {
    App();
    TrustTestRoot();
    TestServer server(TestServer::Https);
    server.put("news.html", "<html><body><a id='inside' href='/second.html'>more</a>"
                            "<a id='outside' href='https://example.org/'>out</a></body></html>");
    server.put("second.html", "<html><body>second</body></html>");
    NVTSNotificationWindow window(nullptr);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    window.page()->setNotificationHost("localhost");
    QList<QUrl> external;
    window.page()->setExternalOpener([&](const QUrl& url) { external << url; });
    // The test certificate is trusted through Qt's store; WebEngine keeps its own, so accept
    // exactly this server's certificate error.
    QObject::connect(window.page(), &QWebEnginePage::certificateError, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError copy = error;
        copy.acceptCertificate();
    });
    QSignalSpy finished(window.webView(), &QWebEngineView::loadFinished);
    window.show();
    window.load(server.url("/news.html"));
    ASSERT_TRUE(WaitFor([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(finished.last().at(0).toBool());
    window.load(server.url("/news.html"));
    ASSERT_TRUE(WaitFor([&] { return finished.count() >= 2; }));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_GE(server.requestLog().count("GET /news.html"), 2);

    // A file URL is refused; the page stays.
    window.load(QUrl("file:///etc/hostname"));
    WaitFor([&] { return finished.count() >= 3; });
    EXPECT_NE(window.webView()->url().scheme(), "file");
    EXPECT_TRUE(external.isEmpty());
}

// The link service answers the notification link with a redirect to its content host: the
// redirected page loads in the window. A redirect to a host that is neither is not followed.
TEST(NotificationWindow, ARedirectToTheContentHostLoads) {
    App();
    TrustTestRoot();
    TestServer server(TestServer::Https);
    server.put("news.html", "<html><body>news</body></html>");
    NVTSNotificationWindow window(nullptr);
    window.page()->setNotificationHost("localhost");
    window.page()->setContentHost("127.0.0.1");
    QObject::connect(window.page(), &QWebEnginePage::certificateError, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError copy = error;
        copy.acceptCertificate();
    });
    QSignalSpy finished(window.webView(), &QWebEngineView::loadFinished);
    window.show();
    QUrl content = server.url("/news.html");
    content.setHost("127.0.0.1");
    window.load(server.url("/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(content.toString()))));
    ASSERT_TRUE(WaitFor([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(window.webView()->url(), content);
    EXPECT_EQ(server.requestLog().count("GET /news.html"), 1);

    // Another content host: the redirect is refused and the page is not fetched.
    window.page()->setContentHost("content.invalid");
    window.load(server.url("/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(content.toString()))));
    WaitFor([&] { return finished.count() >= 2; });
    EXPECT_EQ(server.requestLog().count("GET /news.html"), 1);
}

}  // namespace
