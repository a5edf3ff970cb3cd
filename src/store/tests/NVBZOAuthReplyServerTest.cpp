#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZOAuthReplyHandler.h"
#include "store/tests/StoreTestSupport.h"

#include <QSignalSpy>

using storetest::LogCapture;

namespace {

class ReplyServerTest : public ::testing::Test {
protected:
    void SetUp() override { storetest::ensureApp(); }

    // A distinct key per simulated authenticator; the server never dereferences it.
    O2* authenticator(int n) { return reinterpret_cast<O2*>(static_cast<quintptr>(0x1000 * n)); }

    NVBZOAuthExternalReplyServer server;
};

TEST_F(ReplyServerTest, MatchingStateDeliversAllItemsOnceAndHidesTheCode)
{
    LogCapture log;
    NVBZOAuthReplyHandler* handler = server.subscribe(authenticator(1));
    handler->expectedState = QStringLiteral("abc123");
    QSignalSpy received(handler, &NVBZOAuthReplyHandler::verificationReceived);
    QSignalSpy finished(handler, &NVBZOAuthReplyHandler::finished);

    EXPECT_TRUE(server.handleMessage(QStringLiteral("code=secret-code-1&state=abc123")));
    ASSERT_EQ(received.count(), 1);
    const auto items = received.at(0).at(0).value<QMap<QString, QString>>();
    EXPECT_EQ(items.value(QStringLiteral("code")), QStringLiteral("secret-code-1"));
    EXPECT_EQ(items.value(QStringLiteral("state")), QStringLiteral("abc123"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    // Until the queued removal has run the handler is still found; afterwards it is gone.
    EXPECT_EQ(server.findReplyHandler(QStringLiteral("abc123")), handler);
    storetest::drainEvents();
    EXPECT_EQ(server.findReplyHandler(QStringLiteral("abc123")), nullptr);

    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=secret-code-1&state=abc123")));
    EXPECT_EQ(log.count("OAuth response unexpected: code=***&state=abc123"), 1);
    log.expectNoneOf({QStringLiteral("secret-code-1")});
}

TEST_F(ReplyServerTest, RefusedAnswersEmitNothing)
{
    LogCapture log;
    NVBZOAuthReplyHandler* handler = server.subscribe(authenticator(1));
    handler->expectedState = QStringLiteral("expected");
    QSignalSpy received(handler, &NVBZOAuthReplyHandler::verificationReceived);
    QSignalSpy finished(handler, &NVBZOAuthReplyHandler::finished);

    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=c%2Bd")));
    EXPECT_EQ(log.count("OAuth response missing state parameter: code=***"), 1);
    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=xyz&state=unknown")));
    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=xyz&state=EXPECTED")));
    EXPECT_EQ(log.count("OAuth response unexpected"), 2);
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    log.expectNoneOf({QStringLiteral("xyz"), QStringLiteral("c%2Bd")});
}

TEST_F(ReplyServerTest, DecodesPlusAndUsesTheLastOfADoubledState)
{
    NVBZOAuthReplyHandler* handler = server.subscribe(authenticator(1));
    handler->expectedState = QStringLiteral("second");
    QSignalSpy received(handler, &NVBZOAuthReplyHandler::verificationReceived);

    EXPECT_TRUE(server.handleMessage(QStringLiteral("code=a%2Bb+c&state=first&state=second")));
    ASSERT_EQ(received.count(), 1);
    const auto items = received.at(0).at(0).value<QMap<QString, QString>>();
    // A percent-encoded plus arrives as "+"; a literal "+" is not a blank in this query form.
    EXPECT_EQ(items.value(QStringLiteral("code")), QStringLiteral("a+b+c"));
    EXPECT_EQ(items.value(QStringLiteral("state")), QStringLiteral("second"));
}

TEST_F(ReplyServerTest, ASecondSubscriptionReplacesTheFirstAndOthersStayApart)
{
    QPointer<NVBZOAuthReplyHandler> first = server.subscribe(authenticator(1));
    first->expectedState = QStringLiteral("one");
    NVBZOAuthReplyHandler* second = server.subscribe(authenticator(1));
    second->expectedState = QStringLiteral("two");
    NVBZOAuthReplyHandler* other = server.subscribe(authenticator(2));
    other->expectedState = QStringLiteral("three");

    EXPECT_TRUE(first.isNull());  // deleted at once
    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=x&state=one")));
    EXPECT_EQ(server.findReplyHandler(QStringLiteral("three")), other);
    EXPECT_TRUE(server.handleMessage(QStringLiteral("code=x&state=two")));

    server.unsubscribe(authenticator(2));
    EXPECT_EQ(server.findReplyHandler(QStringLiteral("three")), nullptr);
}

TEST_F(ReplyServerTest, AnExpiredHandlerFinishesOnceAndIsRemoved)
{
    LogCapture log;
    NVBZOAuthReplyHandler* handler = server.subscribe(authenticator(1));
    handler->expectedState = QStringLiteral("late");
    QSignalSpy finished(handler, &NVBZOAuthReplyHandler::finished);
    handler->setTimeout(std::chrono::milliseconds(0));   // ignored
    handler->setTimeout(std::chrono::milliseconds(-5));  // ignored
    handler->setTimeout(std::chrono::milliseconds(1));

    ASSERT_TRUE(storetest::waitFor([&] { return server.findReplyHandler(QStringLiteral("late")) == nullptr; }));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(log.count("OAuth request expired"), 1);
    EXPECT_FALSE(server.handleMessage(QStringLiteral("code=x&state=late")));
}

TEST_F(ReplyServerTest, ALoginStartedAgainBeforeTheRemovalKeepsItsNewHandler)
{
    NVBZOAuthReplyHandler* first = server.subscribe(authenticator(1));
    first->expectedState = QStringLiteral("old");
    emit first->finished(false);  // its removal is queued
    NVBZOAuthReplyHandler* second = server.subscribe(authenticator(1));
    second->expectedState = QStringLiteral("new");
    storetest::drainEvents();
    EXPECT_EQ(server.findReplyHandler(QStringLiteral("new")), second);
}

}  // namespace
