// The store client as the program builds it, pointed at a loopback server: start-up from the
// keychain, the whole browser sign-in, sign-out, the avatar and the website links.
#include "store/NVBZAccount.h"
#include "store/NVBZAccountManager.h"
#include "store/NVBZAvatar.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZClock.h"
#include "store/NVBZKeychainAccountPersistor.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/NVBZTokenNotifier.h"
#include "store/NVBZUser.h"
#include "store/NVBZUserCache.h"
#include "store/NVBZWebsiteLinks.h"
#include "store/tests/BrowserCatcher.h"
#include "store/tests/StoreSandbox.h"

#include "security/Simulation.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

#include <filesystem>

using storetest::BrowserCatcher;
using storetest::LogCapture;
using storetest::TestServer;
using storetest::waitFor;

namespace {

using storetest::png;
using storetest::tokenWith;

// Fixture around one NVBZBasicBazaar. There is no SetUp that builds it, because accounts, cached
// files and routes must be in place before the client starts; a test arranges them and then calls
// create(). Until then bazaar, user and the spies are null.
class BasicBazaarTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The client is destroyed while the test's clock is still in force, then the clock is
        // released for tests that froze it. The search for secrets comes last, so it also covers
        // lines logged during destruction.
        bazaar.reset();
        NVBZClock::release();
        log.expectNoneOf(sandbox.secrets());
    }

    QString userJson(const std::vector<std::pair<int, int>>& pictures, const QString& firstName = "Ada") const
    {
        return sandbox.userJson(pictures, firstName);
    }
    // Replaces the profile reply for requests still to come; a client that has already fetched its
    // profile keeps what it has.
    void setUserJson(const QString& json) { sandbox.setRoute("/api/user", QJsonObject{{"body", json}}); }
    std::vector<std::unique_ptr<NVBZAccount>> stored(const QString& clientId = storetest::StoreSandbox::kClientId) const
    {
        return sandbox.stored(clientId);
    }
    void storeAccount(const QString& clientId, const QString& email, const QString& token)
    {
        sandbox.storeAccount(clientId, email, token);
    }
    // Puts a signed-in session in place before create(). Without arguments there is no cached
    // picture.
    void storeSession(const std::string& avatarUrl = {}, const QImage& avatar = {})
    {
        sandbox.storeSession(avatarUrl, avatar);
    }
    // May be called again in one test after bazaar.reset(): the new spies start at zero, so counts
    // refer to the latest client. The order list is not cleared.
    void create(std::vector<std::string> legacy = {"tessaro"})
    {
        bazaar = std::make_unique<NVBZBasicBazaar>(NVBZ::AppInfo{"tessaro", "2.0.9.3864", "tessaro://"},
                                                   NVBZ::ClientInfo{"tessaro-v2", data.path().toStdString(), legacy},
                                                   NVBZ::Production);
        user = bazaar->user();
        // The spies attach after construction, so they miss signals sent from within it. The
        // start-up profile refresh is still seen, as its reply arrives later through the event
        // loop.
        succeeded = std::make_unique<QSignalSpy>(user.get(), &NVBZUser::loginSucceeded);
        failed = std::make_unique<QSignalSpy>(user.get(), &NVBZUser::loginFailed);
        loggedOut = std::make_unique<QSignalSpy>(user.get(), &NVBZUser::loggedOut);
        changed = std::make_unique<QSignalSpy>(user.get(), &NVBZUser::userDataChanged);
        // Separate spies cannot tell which signal came first, so both append to one shared list.
        QObject::connect(user.get(), &NVBZUser::userDataChanged, user.get(), [this] { order.push_back("userDataChanged"); });
        QObject::connect(user.get(), &NVBZUser::loginSucceeded, user.get(), [this] { order.push_back("loginSucceeded"); });
    }
    // True if either file is there. A false result therefore proves that both are gone, but a true
    // one does not prove that both exist.
    bool cacheFilesExist() const
    {
        return std::filesystem::exists(data.filePath("user.json").toStdString()) ||
               std::filesystem::exists(data.filePath("avatar.png").toStdString());
    }
    // Waits for the page the client opened and lets the sandbox turn it into the link that the
    // browser would hand back to the program. If no page opens, the failure is recorded and an
    // empty URL returned; ASSERT macros cannot be used in a function that returns a value.
    QUrl answerFromAuthorisationServer(const QString& accessToken)
    {
        EXPECT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
        if (browser.opened.isEmpty())
            return {};
        // Taking the page off the list makes a later sign-in wait for its own page.
        return sandbox.answerFromAuthorisationServer(browser.opened.takeLast(), accessToken);
    }
    // Walks through the whole sign-in and returns on success or failure alike, so the caller has
    // to check which one came. An empty accessToken stands for kAccess. A failing ASSERT leaves
    // only this helper, not the test.
    void signIn(const std::string& context, const QString& accessToken = {})
    {
        user->login(context);
        const QUrl answer = answerFromAuthorisationServer(accessToken.isEmpty() ? kAccess : accessToken);
        ASSERT_TRUE(bazaar->tokens()->isAuthMessage(answer));
        ASSERT_TRUE(bazaar->tokens()->handleAuthMessage(answer));
        // The counts are never reset here, so after one finished sign-in this condition already
        // holds for a second call on the same spies.
        ASSERT_TRUE(waitFor([&] { return succeeded->count() + failed->count() > 0; }));
    }

    LogCapture log;
    // Has to stay above the references and constants below, which are initialised from it.
    storetest::StoreSandbox sandbox;
    TestServer& server = sandbox.server;
    QTemporaryDir& data = sandbox.data;
    QJsonObject& routes = sandbox.routes;
    const QString kAccess = sandbox.kAccess;
    const QString kAccessRefreshed = sandbox.kAccessRefreshed;
    const QString kClientId = storetest::StoreSandbox::kClientId;
    const QString kCode = storetest::StoreSandbox::kCode;
    BrowserCatcher browser;
    // Declared after the sandbox and the browser catcher, so the client and the spies are
    // destroyed before them.
    std::unique_ptr<NVBZBasicBazaar> bazaar;
    std::shared_ptr<NVBZUser> user;
    std::unique_ptr<QSignalSpy> succeeded, failed, loggedOut, changed;
    std::vector<std::string> order;
};

TEST_F(BasicBazaarTest, StartsSignedOutWithoutAStoredAccount)
{
    create();
    EXPECT_FALSE(user->isLoggedIn());
    // First and last name are joined by a space; with both empty only the space remains.
    EXPECT_EQ(user->displayName(), " ");
    EXPECT_TRUE(user->avatar(QSize(24, 24)).isNull());
    EXPECT_EQ(bazaar->user().get(), user.get());
    // Two calls must give the same object, not a new one each time.
    EXPECT_EQ(bazaar->tokens().get(), bazaar->tokens().get());
    EXPECT_EQ(bazaar->website().get(), bazaar->website().get());
    EXPECT_EQ(bazaar->api().get(), bazaar->api().get());
    // Lets a pending request go out first, so the zero count really shows that no profile is
    // fetched when signed out.
    storetest::drainEvents();
    EXPECT_EQ(server.count("/api/user"), 0);
    user->logout();  // nobody signed in: nothing happens
    storetest::drainEvents();
    EXPECT_EQ(loggedOut->count(), 0);
}

TEST_F(BasicBazaarTest, StartsSignedInFromTheKeychainAndDeletesLegacyAccounts)
{
    storeSession();
    storeAccount("tessaro", "old@example.com", "legacy-1");
    storeAccount("tessaro", "older@example.com", "legacy-2");
    ASSERT_EQ(stored("tessaro").size(), 2u);
    create();
    EXPECT_TRUE(user->isLoggedIn());
    // No reply can have been handled yet, so the name comes from the cached profile.
    EXPECT_EQ(user->displayName(), "Ada Lovelace");
    // Both accounts under the legacy id are gone, while the one under the current id is kept.
    EXPECT_TRUE(stored("tessaro").empty());
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(log.contains("[BZ] load cached user data"));
    // The profile is refreshed without a login signal.
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    EXPECT_EQ(succeeded->count(), 0);
    EXPECT_EQ(server.count("/api/user"), 1);
    EXPECT_EQ(server.requests().front().value("headers").toObject().value("authorization").toString(), "Bearer " + kAccess);
    // A login while signed in only writes a log line; no page may open.
    user->login("x");
    EXPECT_TRUE(log.contains("[BZ] already logged in"));
    storetest::drainEvents();
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(BasicBazaarTest, AnEmptyLegacyListTouchesNoOtherAccount)
{
    storeAccount("tessaro", "old@example.com", "legacy-1");
    // With no legacy ids given, the account stored under "tessaro" is neither deleted nor used to
    // sign in.
    create({});
    EXPECT_EQ(stored("tessaro").size(), 1u);
    EXPECT_FALSE(user->isLoggedIn());
}

TEST_F(BasicBazaarTest, FullSignInThroughTheBrowserAndTheProgramsLink)
{
    create();
    signIn("ctx");
    ASSERT_EQ(succeeded->count(), 1);
    EXPECT_EQ(failed->count(), 0);
    EXPECT_EQ(succeeded->at(0).at(0).value<std::string>(), "ctx");
    // The data signal has to come first, so that a receiver of loginSucceeded already finds the
    // new name and picture.
    EXPECT_EQ(order, (std::vector<std::string>{"userDataChanged", "loginSucceeded"}));
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_EQ(user->displayName(), "Ada Lovelace");
    // The 64 pixels wide picture of 32, 128 and 64, drawn round at the asked size.
    EXPECT_EQ(server.count("/avatar-64.png"), 1);
    EXPECT_EQ(server.count("/avatar-32.png") + server.count("/avatar-128.png"), 0);
    const QImage round = user->avatar(QSize(36, 36)).toImage();
    // The aspect ratio is kept: a picture twice as wide as high fits a 36 by 36 request as 36 by
    // 18.
    EXPECT_EQ(round.size(), QSize(36, 18));
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(round.pixel(18, 9)), QColor(Qt::red));
    // The outline is an ellipse over the full width. A true circle of diameter 18 would reach only
    // from x = 9 to 27 and leave this pixel clear.
    EXPECT_GT(qAlpha(round.pixel(1, 9)), 0);
    // The account is in the keychain, the profile and picture in the cache.
    const auto accounts = stored();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->accountID, "ada@example.com");
    EXPECT_EQ(accounts[0]->GetTokenMap().value("token." + kClientId).toString(), kAccess);
    EXPECT_TRUE(std::filesystem::exists(data.filePath("user.json").toStdString()));
    EXPECT_TRUE(std::filesystem::exists(data.filePath("avatar.png").toStdString()));
    EXPECT_TRUE(log.contains("[BZ] user logged in"));

    // A token refresh stores the new token and tells nobody.
    NVBZClock::freeze();
    // An hour later the access token has run out, so asking for a link makes the client refresh it
    // first.
    NVBZClock::advance(std::chrono::seconds(3600));
    QFuture<QUrl> link = bazaar->website()->commonUrl(NVBZWebsiteLinks::Home);
    ASSERT_TRUE(waitFor([&] { return link.isFinished(); }));
    // The finished link does not prove that the account has been saved, so the keychain is polled.
    // The size check protects the access to the first element.
    ASSERT_TRUE(waitFor([&] { return stored().size() == 1 && stored()[0]->GetTokenMap().value("token." + kClientId) == kAccessRefreshed; }));
    EXPECT_TRUE(log.contains("[BZ] user token refreshed"));
    storetest::drainEvents();
    // The two are the userDataChanged and loginSucceeded of the sign-in; the refresh must add
    // nothing.
    EXPECT_EQ(succeeded->count() + failed->count() + loggedOut->count() + changed->count(), 2);
}

TEST_F(BasicBazaarTest, ATokenWithoutEmailFailsTheSignIn)
{
    create();
    // Accounts are stored under the email address, so a token that carries only a user name gives
    // no valid account.
    signIn("ctx", tokenWith({{"preferred_username", "ada"}}));
    EXPECT_EQ(succeeded->count(), 0);
    ASSERT_EQ(failed->count(), 1);
    EXPECT_EQ(failed->at(0).at(0).value<std::string>(), "ctx");
    EXPECT_TRUE(log.contains("[BZ] Attempt to store invalid user account"));
    EXPECT_TRUE(stored().empty());
    // The failed sign-in is followed by a logout, which leaves neither an account nor cache files
    // behind.
    ASSERT_TRUE(waitFor([&] { return loggedOut->count() == 1; }));
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_FALSE(cacheFilesExist());
    // The sign-in stops before the profile is requested.
    EXPECT_EQ(server.count("/api/user"), 0);
}

TEST_F(BasicBazaarTest, LogoutForgetsAccountProfileAndPicture)
{
    create();
    signIn("");
    ASSERT_TRUE(user->isLoggedIn());
    ASSERT_TRUE(cacheFilesExist());
    user->logout();
    ASSERT_TRUE(waitFor([&] { return loggedOut->count() == 1; }));
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_EQ(user->displayName(), " ");
    EXPECT_TRUE(user->avatar(QSize(24, 24)).isNull());
    EXPECT_FALSE(cacheFilesExist());
    EXPECT_TRUE(log.contains("[BZ] user logged out"));
    // The server is told as well. That request may arrive after loggedOut was emitted, hence the
    // separate wait.
    ASSERT_TRUE(waitFor([&] { return server.count("/auth/realms/bz/protocol/openid-connect/logout") == 1; }));
}

TEST_F(BasicBazaarTest, LoginContextsFollowTheLastLogin)
{
    create();
    // The second login's context replaces the first; a failed exchange ends with it.
    user->login("a");
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    user->login("b");
    const QUrl page = browser.opened.last();
    QUrl answer(QStringLiteral("tessaro://bazaar/auth"));
    // The state is copied from the opened page so that the answer is accepted and only the code is
    // wrong. The failure then comes from the token exchange.
    answer.setQuery(QUrlQuery{{"code", "wrong"}, {"state", QUrlQuery(page).queryItemValue("state")}});
    ASSERT_TRUE(bazaar->tokens()->handleAuthMessage(answer));
    ASSERT_TRUE(waitFor([&] { return failed->count() == 1; }));
    EXPECT_EQ(failed->at(0).at(0).value<std::string>(), "b");
    EXPECT_TRUE(log.contains("[BZ] user login failed"));

    // Account creation keeps the context of the last login.
    browser.opened.clear();
    user->createAccount();
    // The list was cleared above; otherwise the page of the earlier login would satisfy this wait
    // at once.
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_TRUE(browser.opened.last().path().endsWith("/registrations"));
    answer.setQuery(QUrlQuery{{"code", "wrong"}, {"state", QUrlQuery(browser.opened.last()).queryItemValue("state")}});
    ASSERT_TRUE(bazaar->tokens()->handleAuthMessage(answer));
    ASSERT_TRUE(waitFor([&] { return failed->count() == 2; }));
    // createAccount takes no context, so the failure reports "b" from the login before it.
    EXPECT_EQ(failed->at(1).at(0).value<std::string>(), "b");
}

TEST_F(BasicBazaarTest, ProfileFetchFailureAfterLinkFailsTheSignIn)
{
    // The sign-in itself works; only the profile request is answered with status 500.
    sandbox.setRoute("/api/user", QJsonObject{{"statuses", QJsonArray{500}}, {"body", "down"}});
    create();
    NVBZClock::freeze();  // the queue's retries run on the frozen clock, moved below
    user->login("ctx");
    const QUrl answer = answerFromAuthorisationServer(kAccess);
    ASSERT_TRUE(bazaar->tokens()->handleAuthMessage(answer));
    // Each poll moves the frozen clock on by five seconds, so the delays between retries pass
    // without real waiting.
    ASSERT_TRUE(waitFor([&] {
        NVBZClock::advance(std::chrono::seconds(5));
        return failed->count() == 1;
    }));
    EXPECT_TRUE(log.contains("[BZ] Failed to retrieve user info on login"));
    ASSERT_TRUE(waitFor([&] { return loggedOut->count() == 1; }));
    EXPECT_EQ(succeeded->count(), 0);
    // The account must not remain in the keychain once the profile could not be loaded.
    EXPECT_TRUE(stored().empty());
}

TEST_F(BasicBazaarTest, AuthMessageTable)
{
    create();
    const auto notifier = bazaar->tokens();
    // The scheme is not compared, so "app" and "other" pass, and a query is optional. Host and
    // path must match exactly, without a trailing slash, and a port, a user name or a fragment
    // rules the link out.
    const struct {
        const char* url;
        bool expected;
    } cases[] = {
        {"tessaro://bazaar/auth?code=1&state=2", true},
        {"app://bazaar/auth", true},
        {"other://bazaar/auth?x=1", true},
        {"tessaro://bazaar/auth/?code=1", false},
        {"tessaro://bazaar/other?code=1", false},
        {"tessaro://bazaar/auth#f", false},
        {"tessaro://BAZAAR2/auth", false},
        {"tessaro://bazaar:8/auth", false},
        {"tessaro://u@bazaar/auth", false},
        {"tessaro://vst/x/AbC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notifier->isAuthMessage(QUrl(QString::fromLatin1(c.url))), c.expected) << c.url;
    EXPECT_FALSE(notifier->isAuthMessage(QUrl()));
    // A port that is not a number makes the whole URL invalid, which must be refused like the
    // empty one.
    EXPECT_FALSE(notifier->isAuthMessage(QUrl(QStringLiteral("tessaro://bazaar:x/auth"), QUrl::StrictMode)));
    EXPECT_FALSE(notifier->handleAuthMessage(QUrl(QStringLiteral("tessaro://vst/x/AbC"))));
    // An answer nobody waits for is refused, and its code is not logged.
    EXPECT_FALSE(notifier->handleAuthMessage(QUrl(QStringLiteral("tessaro://bazaar/auth?code=") + kCode + "&state=s")));
    EXPECT_TRUE(log.contains("OAuth response unexpected"));
}

TEST_F(BasicBazaarTest, DisplayNameSubstitutesOnce)
{
    // The first name itself contains a place marker. Filling a "%1 %2" pattern in two steps would
    // replace that marker too and give "100X X".
    setUserJson(userJson({}, QStringLiteral("100%2")).replace("Lovelace", "X"));
    storeSession();
    create();
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    EXPECT_EQ(user->displayName(), "100%2 X");
}

TEST_F(BasicBazaarTest, AvatarChoiceAtStartUp)
{
    // Green marks the cached picture, so a pixel tells it apart from a downloaded picture and from
    // the teal placeholder.
    const QImage older = QImage::fromData(png(80, 80, Qt::green));
    const QString url64 = server.origin() + "/avatar-64.png";
    // Built with the same two drawing functions and the profile's first name and colour, so whole
    // images can be compared.
    const QImage placeholder =
        NVBZ::makeCircle(NVBZ::createAvatarPlaceholder("Ada", "teal", QSize(40, 40))).toImage();

    // Only 32 and 48 pixels wide pictures: the placeholder.
    setUserJson(userJson({{32, 32}, {48, 48}}));
    // 48 pixels is too narrow to be chosen, while 64 was accepted in the full sign-in test. The
    // cached picture does not count either, as its address is not in the new profile.
    storeSession(url64.toStdString(), older);
    create();
    EXPECT_EQ(QColor(user->avatar(QSize(40, 40)).toImage().pixel(20, 20)), QColor(Qt::green));  // cached until refreshed
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    EXPECT_EQ(user->avatar(QSize(40, 40)).toImage(), placeholder);
    // Falling back to the placeholder also removes the cached file, so the old picture cannot
    // return at the next start.
    EXPECT_FALSE(std::filesystem::exists(data.filePath("avatar.png").toStdString()));
    // The old client goes away before the keychain and cache are prepared for the next case.
    bazaar.reset();

    // The chosen picture is the cached one: no download.
    setUserJson(userJson({{64, 64}}));
    // The cached address equals the one the profile offers, which is what makes the download
    // unnecessary.
    storeSession(url64.toStdString(), older);
    create();
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    EXPECT_TRUE(log.contains("[BZ] Bypass avatar download (already cached)"));
    EXPECT_EQ(server.count("/avatar-64.png"), 0);
    EXPECT_EQ(QColor(user->avatar(QSize(40, 40)).toImage().pixel(20, 20)), QColor(Qt::green));
    bazaar.reset();

    // An empty body empties the cached picture, and an older picture goes too.
    sandbox.setRoute("/avatar-64.png", QJsonObject{{"body", ""}});
    setUserJson(userJson({{64, 64}}));
    // The cached address differs from the chosen one, so a download is tried. When it yields
    // nothing, the outdated picture is not kept as a substitute.
    storeSession("https://cdn.example/old.png", older);
    create();
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    EXPECT_TRUE(log.contains("[BZ] Failed to download avatar: image empty"));
    EXPECT_EQ(user->avatar(QSize(40, 40)).toImage(), placeholder);
    bazaar.reset();

    // A body that is no picture.
    sandbox.setRoute("/avatar-64.png", QJsonObject{{"body", "<html>"}});
    setUserJson(userJson({{64, 64}}));
    storeSession();
    create();
    ASSERT_TRUE(waitFor([&] { return changed->count() == 1; }));
    // Unlike the empty body, this one has data that cannot be decoded, and it is logged with a
    // message of its own.
    EXPECT_TRUE(log.contains("[BZ] Failed to download avatar: image failed to load from data"));
}

TEST(AvatarDrawing, PlaceholderAndCircle)
{
    storetest::ensureApp();
    const QImage disc = NVBZ::createAvatarPlaceholder("ada", "teal", QSize(40, 40)).toImage();
    ASSERT_EQ(disc.size(), QSize(40, 40));
    // The corner is filled: the placeholder is a plain square, and rounding it is left to
    // makeCircle.
    EXPECT_EQ(QColor(disc.pixel(0, 0)), QColor(QStringLiteral("#22837d")));
    // The white "A" is centred; its height is that of a 30 pixel font's capital.
    int top = 40, bottom = -1, left = 40, right = -1;
    // Finds the box around the letter. The background's red is only 0x22 (34), so the limit of 200
    // picks out the white pixels. The start values are reversed, so bottom stays at -1 if none is
    // found.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (qRed(disc.pixel(x, y)) > 200 && qGreen(disc.pixel(x, y)) > 200) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "no white letter";
    // 19.5 is the middle of the pixels 0 to 39. The tolerance leaves room for differences between
    // fonts.
    EXPECT_NEAR((left + right) / 2.0, 19.5, 2.5);
    EXPECT_NEAR((top + bottom) / 2.0, 19.5, 3.5);
    QFont font;
    font.setPixelSize(30);
    EXPECT_NEAR(bottom - top + 1, QFontMetrics(font).capHeight(), 3);

    // With an empty name and a capitalised or empty colour, neither background nor letter is
    // drawn, but the image still has the requested size.
    for (const auto& [name, color] : {std::pair{"", "Teal"}, std::pair{"", ""}}) {
        const QImage clear = NVBZ::createAvatarPlaceholder(name, color, QSize(8, 8)).toImage();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(qAlpha(clear.pixel(x, y)), 0) << color;
    }
    // A digit stays as it is.
    const QImage digit = NVBZ::createAvatarPlaceholder("7x", "gray", QSize(40, 40)).toImage();
    // Only the first character counts: "7x" and "7y" give the same image, while "Xx" gives
    // another.
    EXPECT_NE(digit, NVBZ::createAvatarPlaceholder("Xx", "gray", QSize(40, 40)).toImage());
    EXPECT_EQ(digit, NVBZ::createAvatarPlaceholder("7y", "gray", QSize(40, 40)).toImage());

    QPixmap wide(200, 100);
    wide.fill(Qt::red);
    // 200 by 100 scaled into 36 by 36 gives 36 by 18. The corners must be clear and the centre
    // opaque, with the curve reaching almost to the left edge.
    const QImage round = NVBZ::makeCircle(wide.scaled(36, 36, Qt::KeepAspectRatio)).toImage();
    EXPECT_EQ(round.size(), QSize(36, 18));
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(round.pixel(35, 17)), 0);
    EXPECT_EQ(qAlpha(round.pixel(18, 9)), 255);
    EXPECT_GT(qAlpha(round.pixel(1, 9)), 0);
}

TEST_F(BasicBazaarTest, WebsiteLinksSignedOut)
{
    create();
    const auto links = bazaar->website();
    QFuture<QUrl> vst = links->commonUrl(NVBZWebsiteLinks::AudioVst);
    // Signed out there is no token to check, so the link is ready at once.
    ASSERT_TRUE(vst.isFinished());
    const QUrl url = vst.result();
    EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), server.origin() + "/audio/vst");
    // The order of the items is part of the comparison. The locale is written with a hyphen, so
    // de_DE becomes de-DE.
    const QList<QPair<QString, QString>> expected{{"utm_source", "tessaro"},
                                                  {"utm_campaign", "2.0.9.3864"},
                                                  {"utm_medium", "direct_software"},
                                                  {"utm_term", QLocale::system().name().replace('_', '-')},
                                                  {"utm_source_platform", "macos"}};
    EXPECT_EQ(QUrlQuery(url).queryItems(), expected);
    EXPECT_EQ(links->commonUrl(NVBZWebsiteLinks::Home).result().path(), "/");
    // A leading slash makes no difference to the result.
    EXPECT_EQ(links->buildUrl("/x", {}).result(), links->buildUrl("x", {}).result());
    const QUrl withItems = links->buildUrl("a b", QUrlQuery{{"k", "v"}}).result();
    // path() returns the decoded form, so the blank is visible again.
    EXPECT_EQ(withItems.path(), "/a b");
    // The caller's own items come before the added utm items.
    EXPECT_EQ(QUrlQuery(withItems).queryItems().first(), (QPair<QString, QString>{"k", "v"}));

    // The value 8 has no page. The call itself must not throw; the error is delivered through the
    // future.
    QFuture<QUrl> bad = links->commonUrl(static_cast<NVBZWebsiteLinks::LinkType>(8));
    ASSERT_TRUE(bad.isFinished());
    try {
        bad.result();
        ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "internal mapping error");
    }
    QFuture<QUrl> product = links->productUrl("abc");
    ASSERT_TRUE(product.isFinished());
    // Product links go to a server page that takes the id, and they carry no utm items.
    EXPECT_EQ(product.result().toString(), server.origin() + "/api/pages?id=abc");
}

TEST_F(BasicBazaarTest, WebsiteLinksSignedInLogTheUserIn)
{
    storeSession();
    create();
    QFuture<QUrl> vst = bazaar->website()->commonUrl(NVBZWebsiteLinks::AudioVst);
    ASSERT_TRUE(vst.isFinished());  // the token is known to be valid
    const QUrl url = vst.result();
    // Signed in, the link leads to the login address first, which receives the token and the page
    // to open afterwards.
    EXPECT_EQ(url.path(), "/api/auth/login");
    // Full decoding is needed because the redirect item is itself a URL, escaped inside the outer
    // query.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "token");
    EXPECT_EQ(items[0].second, kAccess);
    EXPECT_EQ(items[1].first, "redirect");
    // The inner address is the same page a signed-out user gets, with its utm items still
    // attached.
    const QUrl page(items[1].second);
    EXPECT_EQ(page.path(), "/audio/vst");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("utm_source_platform"), "macos");
}

}  // namespace

