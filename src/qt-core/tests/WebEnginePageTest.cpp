#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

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
    static int argc = 1;
    static char name[] = "qt-core-webengine-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    Handler handler;
    QDesktopServices::setUrlHandler("https", &handler, "open");
    Page page;
    const QUrl link("https://example.invalid/notes");
    EXPECT_FALSE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_TRUE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeTyped, true));
    EXPECT_TRUE(page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeRedirect, false));
    EXPECT_EQ(handler.opened, QList<QUrl>{link});
    QDesktopServices::unsetUrlHandler("https");
}

}  // namespace

#include "WebEnginePageTest.moc"
