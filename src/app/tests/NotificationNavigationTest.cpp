// Where links of the notification window may lead.
#include "app/views/NVTSNotificationNavigation.h"

#include <gtest/gtest.h>

// A link stays inside only with https and exactly the known host. Other http and https links go to
// the external opener, and the remaining schemes in the table are refused.
TEST(NotificationNavigation, Table) {
    using N = NVTSNotificationNavigation;
    // The comparison covers the whole host, so a longer name that merely begins with this one does
    // not match. Upper case does match, as QUrl lowercases the host when parsing.
    const QString host = "links.example.com";
    const struct {
        const char* url;
        N::Decision decision;
    } cases[] = {
        {"https://links.example.com/l/tessaro_help_news_notification?language=en", N::NavigateInside},
        {"https://LINKS.example.com/news", N::NavigateInside},
        {"https://user@links.example.com/news", N::OpenExternally},  // not the plain host
        {"http://links.example.com/news", N::OpenExternally},        // not https: not inside
        {"https://other.example.com/", N::OpenExternally},
        {"https://links.example.com.evil.net/", N::OpenExternally},
        {"http://other.example.com/", N::OpenExternally},
        {"file:///etc/passwd", N::Refuse},
        {"javascript:alert(1)", N::Refuse},
        {"data:text/html,<b>x</b>", N::Refuse},
        {"ftp://links.example.com/x", N::Refuse},
        {"tessaro://open", N::Refuse},
        {"", N::Refuse},
    };
    // The URL is printed on failure, because the loop gives no other hint of which row failed.
    for (const auto& c : cases) EXPECT_EQ(N::decide(QUrl(c.url), host), c.decision) << c.url;
    // Without a known host nothing stays inside.
    EXPECT_EQ(N::decide(QUrl("https://links.example.com/"), QString()), N::OpenExternally);
}
