#include "oauth2/O0AbstractStore.h"
#include "oauth2/O2.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MapStore : public O0AbstractStore {
public:
    QString value(const QString& key, const QString& defaultValue) override { return values.value(key, defaultValue); }
    void setValue(const QString& key, const QString& value) override { values.insert(key, value); }
    QMap<QString, QString> values;
};

void ensureApp()
{
    static int argc = 1;
    static char name[] = "o2-tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

TEST(O2, KeepsItsEntriesUnderNameAndClientId)
{
    ensureApp();
    MapStore store;
    O2 client(nullptr, nullptr, &store);
    client.setClientId(QStringLiteral("app"));
    QSignalSpy linkedChanged(&client, &O0BaseAuth::linkedChanged);

    client.setToken(QStringLiteral("t"));
    client.setRefreshToken(QStringLiteral("r"));
    client.setExpires(1234);
    client.setExtraTokens({{QStringLiteral("id_token"), QStringLiteral("i")}});
    client.setLinked(true);
    client.setLinked(true);
    EXPECT_EQ(linkedChanged.count(), 1);
    EXPECT_EQ(store.values.value("token.app"), QStringLiteral("t"));
    EXPECT_EQ(store.values.value("refreshtoken.app"), QStringLiteral("r"));
    EXPECT_EQ(store.values.value("expires.app"), QStringLiteral("1234"));
    EXPECT_EQ(store.values.value("linked.app"), QStringLiteral("1"));
    EXPECT_EQ(client.extraTokens().value(QStringLiteral("id_token")).toString(), QStringLiteral("i"));

    client.unlink();
    EXPECT_EQ(linkedChanged.count(), 2);
    EXPECT_FALSE(client.linked());
    EXPECT_TRUE(client.token().isEmpty());
    EXPECT_TRUE(client.refreshToken().isEmpty());
    EXPECT_EQ(client.expires(), 0);
    EXPECT_TRUE(client.extraTokens().isEmpty());
}

TEST(O2, WithoutAnAnswerChannelLinkFailsAndAFailedRefreshUnlinks)
{
    ensureApp();
    O2 client;  // its own store and manager
    client.setClientId(QStringLiteral("app"));
    QSignalSpy failed(&client, &O0BaseAuth::linkingFailed);
    QSignalSpy succeeded(&client, &O0BaseAuth::linkingSucceeded);
    client.link();
    EXPECT_EQ(failed.count(), 1);

    client.setToken(QStringLiteral("t"));
    client.setLinked(true);
    client.link();
    EXPECT_EQ(succeeded.count(), 1);

    QSignalSpy refreshed(&client, &O2::refreshFinished);
    client.refresh();  // no refresh token
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refreshed.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::AuthenticationRequiredError);
    EXPECT_FALSE(client.linked());
    EXPECT_TRUE(client.token().isEmpty());

    client.serverHasClosed(true);
    EXPECT_EQ(failed.count(), 1);
    client.serverHasClosed(false);
    EXPECT_EQ(failed.count(), 2);
    client.onVerificationReceived({{QStringLiteral("error"), QStringLiteral("access_denied")}});
    EXPECT_EQ(failed.count(), 3);
}

}  // namespace
