/*
 * Checks which navigations a page follows itself and which it hands to the system. A clicked link
 * is always refused by the page in these cases, and is passed to QDesktopServices when it is a web
 * or mail address. Typed addresses and redirects proceed inside the page. URL handlers registered
 * for the test catch what would otherwise open outside, so they must be in place before the first
 * click.
 */
#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

// QDesktopServices calls its handler by slot name, so this has to be a QObject with meta-object
// data, which the moc file included at the end provides.
class Handler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Exposes the navigation decision.
class Page : public NVQTQWebEnginePageWithExternalLinks {
public:
    using NVQTQWebEnginePageWithExternalLinks::NVQTQWebEnginePageWithExternalLinks;
    using NVQTQWebEnginePageWithExternalLinks::acceptNavigationRequest;
};

TEST(WebEnginePage, ClickedLinksOpenOutsideOtherNavigationsProceed) {
    // QApplication keeps references to argc and argv, so they are static and live as long as the
    // application object.
    static int argc = 1;
    static char name[] = "qt-core-webengine-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    Handler handler;
    // Schemes that must be refused are registered too, so a link that was wrongly let through
    // would be recorded here and not reach the system.
    const char* const schemes[] = {"https", "http", "mailto", "file", "tessaro", "javascript", "data"};
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &handler, "open");
    Page page;
    const QUrl link("https://example.invalid/notes");
    EXPECT_FALSE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_TRUE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeTyped, true));
    EXPECT_TRUE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeRedirect, false));
    // Only the clicked link was recorded, so the two accepted navigations did not also open
    // outside.
    EXPECT_EQ(handler.opened, QList<QUrl>{link});

    // The page's text comes from outside: only web and mail links reach the system's opener.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.invalid/a", true},
        {"mailto:support@example.invalid", true},
        {"file:///etc/passwd", false},
        {"tessaro:open?x=1", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"https:///no-host", false},
    };
    for (const auto& c : cases) {
        handler.opened.clear();
        EXPECT_FALSE(page.acceptNavigationRequest(QUrl(c.url), QWebEnginePage::NavigationTypeLinkClicked, true))
            << c.url;
        // A refused scheme is neither followed nor opened. The last case has an accepted scheme
        // but no host, and is dropped as well.
        EXPECT_EQ(handler.opened.size(), c.opened ? 1 : 0) << c.url;
    }
    // The handler is a local object, so its registrations are removed before it goes out of scope.
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace

#include "WebEnginePageTest.moc"
