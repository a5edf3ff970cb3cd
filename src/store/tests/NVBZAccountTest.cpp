/*
 * Tests how accounts travel between NVBZAccountManager, NVBZKeychainAccountPersistor and the
 * keychain, run against a simulated keychain. The tests save, load and remove through the manager
 * or persistor, then check the outcome by a second route: items() and addRaw() talk to the SecItem
 * calls directly, so a persistor that misreads its own writes is still caught. Captured log text
 * is part of the expected behaviour, including exact messages and how often they appear. Ownership
 * matters throughout: an account passed to SaveAccount belongs to the manager until RemoveAccount
 * succeeds.
 */
#include "store/NVBZAccount.h"
#include "store/NVBZAccountManager.h"
#include "store/NVBZKeychainAccountPersistor.h"
#include "store/tests/StoreTestSupport.h"

#include "security/SecItem.h"
#include "security/Simulation.h"

using storetest::LogCapture;

namespace {

const std::string kType = "com.norvane.bazaar";
const QString kBase = QStringLiteral("https://www.example.test/");
// Distinctive enough that finding it in a log can only mean the token itself was written there.
const QString kToken = QStringLiteral("at-7f3e9c2a-account-secret");

// The loading block is what turns a stored string back into an account object, so it has to be
// registered before a manager loads through this persistor. It returns a raw new object, which the
// manager then lists.
std::shared_ptr<NVBZKeychainAccountPersistor> makePersistor()
{
    auto persistor = std::make_shared<NVBZKeychainAccountPersistor>(kBase, QStringLiteral("tessaro-v2"));
    persistor->RegisterAccountLoadingBlockForType(kType, [](const QString& data) { return new NVBZAccount(kType, data); });
    return persistor;
}

// Returns an object the caller owns until SaveAccount takes it. The token keys end in the same
// client identifier that makePersistor() uses.
NVBZAccount* makeAccount(const QString& id, const QString& name)
{
    auto* account = new NVBZAccount(kType);
    account->accountID = id;
    account->SetDisplayName(name);
    account->SetTokenMap({{QStringLiteral("token.tessaro-v2"), kToken}, {QStringLiteral("linked.tessaro-v2"), QStringLiteral("1")}});
    return account;
}

// Items of the server in keychain order: (account, data).
std::vector<std::pair<QString, QByteArray>> items(const QString& server)
{
    // A status other than errSecSuccess, such as no match, leaves this empty, so a test can
    // compare the size with 0 directly.
    std::vector<std::pair<QString, QByteArray>> out;
    CFMutableDictionaryRef q = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef s = CFStringCreateWithCString(nullptr, server.toUtf8().constData(), kCFStringEncodingUTF8);
    CFDictionarySetValue(q, kSecClass, kSecClassInternetPassword);
    CFDictionarySetValue(q, kSecAttrServer, s);
    // Asking for attributes and data together makes each match a dictionary, and kSecMatchLimitAll
    // makes the result an array even for a single item. The casts below depend on both.
    CFDictionarySetValue(q, kSecReturnAttributes, kCFBooleanTrue);
    CFDictionarySetValue(q, kSecReturnData, kCFBooleanTrue);
    CFDictionarySetValue(q, kSecMatchLimit, kSecMatchLimitAll);
    CFTypeRef result = nullptr;
    if (SecItemCopyMatching(q, &result) == errSecSuccess) {
        auto array = static_cast<CFArrayRef>(result);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            auto dict = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, i));
            // Room for 255 bytes of UTF-8 and the terminator. A longer name would not be converted
            // by CFStringGetCString.
            char account[256] = {};
            CFStringGetCString(static_cast<CFStringRef>(CFDictionaryGetValue(dict, kSecAttrAccount)), account, sizeof account,
                               kCFStringEncodingUTF8);
            auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, kSecValueData));
            // Both values are deep copies, since the dictionary's string and data are only
            // borrowed and go away when the result array is released.
            out.emplace_back(QString::fromUtf8(account),
                             QByteArray(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data)));
        }
        CFRelease(result);
    }
    CFRelease(s);
    CFRelease(q);
    return out;
}

// Stores an item without the persistor, so a test can plant data that WriteAccount would not
// produce. It returns void because ASSERT_EQ can only be used in a void function.
void addRaw(const QString& server, const QString& account, const QByteArray& data)
{
    CFMutableDictionaryRef q = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef s = CFStringCreateWithCString(nullptr, server.toUtf8().constData(), kCFStringEncodingUTF8);
    CFStringRef a = CFStringCreateWithCString(nullptr, account.toUtf8().constData(), kCFStringEncodingUTF8);
    CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(data.constData()), data.size());
    CFDictionarySetValue(q, kSecClass, kSecClassInternetPassword);
    CFDictionarySetValue(q, kSecAttrServer, s);
    CFDictionarySetValue(q, kSecAttrAccount, a);
    CFDictionarySetValue(q, kSecValueData, d);
    ASSERT_EQ(SecItemAdd(q, nullptr), errSecSuccess);
    // The dictionary retains its keys and values, so these releases drop just the references
    // created here.
    CFRelease(d);
    CFRelease(a);
    CFRelease(s);
    CFRelease(q);
}

class AccountTest : public testing::Test {
protected:
    // Tests count items from zero, so one test's items must not be visible to the next.
    void SetUp() override { SecSimulation::useMemoryKeychain(); }
    void TearDown() override
    {
        // Runs after the test body has ended and its local managers are gone, so log lines from
        // their destruction are checked for the token as well.
        log.expectNoneOf({kToken});
        SecSimulation::useMemoryKeychain();
    }
    const QString server = QStringLiteral("https://www.example.test/tessaro-v2");
    LogCapture log;
};

TEST_F(AccountTest, ServerAttributeWithAndWithoutSlash)
{
    // Base address and client identifier are joined by exactly one slash. Both spellings have to
    // give the same text, or items saved under one would not be found under the other.
    EXPECT_EQ(NVBZKeychainAccountPersistor(QStringLiteral("https://www.example.test/"), QStringLiteral("tessaro-v2"))
                  .GetKeychainEntryServerAttribute(),
              server);
    EXPECT_EQ(NVBZKeychainAccountPersistor(QStringLiteral("https://www.example.test"), QStringLiteral("tessaro-v2"))
                  .GetKeychainEntryServerAttribute(),
              server);
}

TEST_F(AccountTest, EmptyKeychainLogsNoItemAndZeroAccounts)
{
    NVBZAccountManager manager(makePersistor());
    // The lookup itself triggers loading; there is no LoadAllAccounts() call before it. An empty
    // keychain is a normal outcome: -25300 is errSecItemNotFound, and the load still finishes with
    // a count of 0.
    EXPECT_EQ(manager.GetFirstAccountOfType(kType), nullptr);
    EXPECT_EQ(log.count("SecItemCopyMatching no item found (-25300)"), 1);
    EXPECT_EQ(log.count("Restored '0' accounts from persistent storage"), 1);
    manager.LoadAllAccounts();  // loaded once only
    EXPECT_EQ(log.count("Restored '"), 1);
}

TEST_F(AccountTest, PersistentDataByteForByte)
{
    std::unique_ptr<NVBZAccount> account(makeAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann")));
    // Pins the stored format: four-space indent, sorted keys and a final newline. makeAccount()
    // lists the token entry before the linked one, yet "linked.tessaro-v2" comes first here
    // because the map orders its keys.
    const QString expected = QStringLiteral(
        "{\n"
        "    \"accountID\": \"ann@example.com\",\n"
        "    \"accountType\": \"com.norvane.bazaar\",\n"
        "    \"displayName\": \"Ann\",\n"
        "    \"tokenMap\": {\n"
        "        \"linked.tessaro-v2\": \"1\",\n"
        "        \"token.tessaro-v2\": \"%1\"\n"
        "    }\n"
        "}\n").arg(kToken);
    EXPECT_EQ(account->GetPersistentData(), expected);
    // Read back; the argument type wins over the stored one.
    NVBZAccount back("other.type", expected);
    EXPECT_EQ(back.accountType, "other.type");
    EXPECT_EQ(back.accountID, QStringLiteral("ann@example.com"));
    EXPECT_EQ(back.GetDisplayName(), QStringLiteral("Ann"));
    EXPECT_EQ(back.GetTokenMap(), account->GetTokenMap());
}

TEST_F(AccountTest, AddThenUpdateInPlace)
{
    NVBZAccountManager manager(makePersistor());
    NVBZAccount* account = makeAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));  // the manager's once saved
    EXPECT_TRUE(manager.SaveAccount(account));
    // SaveAccount looks for an existing item before it writes. The first save finds none, logs
    // this line and adds the item. The count is still 1 after the second save, which shows that
    // the lookup succeeded and the item was updated.
    EXPECT_EQ(log.count("SecItemCopyMatching returned nil matching result"), 1);
    ASSERT_EQ(items(server).size(), 1u);

    account->SetDisplayName(QStringLiteral("Ann B"));
    EXPECT_TRUE(manager.SaveAccount(account));
    EXPECT_EQ(log.count("SecItemCopyMatching returned nil matching result"), 1);
    const auto stored = items(server);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, QStringLiteral("ann@example.com"));
    // The stored bytes carry the new display name, so the update replaced the data and did not
    // merely leave the old item in place.
    EXPECT_EQ(stored[0].second, account->GetPersistentData().toUtf8());
    EXPECT_EQ(manager.Accounts().size(), 1u);

    // Another client identifier or environment sees nothing of it.
    NVBZAccountManager other(std::make_shared<NVBZKeychainAccountPersistor>(kBase, QStringLiteral("tessaro")));
    EXPECT_EQ(other.GetFirstAccountOfType(kType), nullptr);
}

TEST_F(AccountTest, EmptyAccountIdTouchesNothing)
{
    auto persistor = makePersistor();
    std::unique_ptr<NVBZAccount> account(makeAccount(QString(), QStringLiteral("Nobody")));
    // With no account id there is nothing to identify an item by, so these three calls return
    // false before reaching the keychain. The missing "SecItem" text in the log confirms that.
    EXPECT_FALSE(persistor->WriteAccount(account.get()));
    EXPECT_FALSE(persistor->UpdateAccount(account.get()));
    EXPECT_FALSE(persistor->DeleteAccount(account.get()));
    EXPECT_TRUE(log.contains("cannot write account with empty account id"));
    EXPECT_TRUE(log.contains("cannot update account with empty id"));
    EXPECT_TRUE(log.contains("cannot delete account with empty account id"));
    EXPECT_FALSE(log.contains("SecItem"));
    EXPECT_TRUE(items(server).empty());
    // The manager can still let go of such an account: it never had an item.
    NVBZAccountManager manager(persistor);
    manager.SaveAccount(account.get());
    // A successful removal hands the account back, which leaves the unique_ptr as its one owner.
    // Were it still listed, the manager, destroyed first, would also have a claim on it.
    EXPECT_TRUE(manager.RemoveAccount(account.get()));
    EXPECT_TRUE(manager.Accounts().empty());
}

TEST_F(AccountTest, NonJsonDataAndTwoItemsInOrder)
{
    // Unreadable data still yields an account, with the registered type but empty id, name and
    // token map. The third item sits under another server attribute, so two accounts are restored,
    // not three.
    addRaw(server, QStringLiteral("first@example.com"), "not json at all");
    std::unique_ptr<NVBZAccount> second(makeAccount(QStringLiteral("second@example.com"), QStringLiteral("Second")));
    addRaw(server, second->accountID, second->GetPersistentData().toUtf8());
    addRaw(QStringLiteral("https://www.example.test/tessaro"), QStringLiteral("legacy@example.com"), "{}");

    NVBZAccountManager manager(makePersistor());
    manager.LoadAllAccounts();
    ASSERT_EQ(manager.Accounts().size(), 2u);
    NVBZAccount* first = manager.GetFirstAccountOfType(kType);
    // Accounts keep the keychain's order, and the lookup by type returns the earliest match, even
    // one whose data could not be parsed.
    ASSERT_EQ(first, manager.Accounts()[0]);
    EXPECT_EQ(first->accountType, kType);
    EXPECT_TRUE(first->accountID.isEmpty());
    EXPECT_TRUE(first->GetDisplayName().isEmpty());
    EXPECT_TRUE(first->GetTokenMap().isEmpty());
    EXPECT_EQ(manager.Accounts()[1]->accountID, QStringLiteral("second@example.com"));
    EXPECT_EQ(manager.Accounts()[1]->GetTokenMap(), second->GetTokenMap());
    // The name logged comes from the item's account attribute: the object restored from it has an
    // empty accountID.
    EXPECT_TRUE(log.contains("restored account (com.norvane.bazaar, first@example.com)"));
    EXPECT_TRUE(log.contains("restored account (com.norvane.bazaar, second@example.com)"));
    EXPECT_TRUE(log.contains("Restored '2' accounts from persistent storage"));
}

TEST_F(AccountTest, RemoveAndFailingDelete)
{
    NVBZAccountManager manager(makePersistor());
    NVBZAccount* account = makeAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));  // the manager's once saved
    manager.SaveAccount(account);

    // Affects one write only. The first RemoveAccount gets -25308 and must leave both the list and
    // the item untouched, so that the same call can be repeated and succeed below.
    SecSimulation::failNextWrite(errSecInteractionNotAllowed);
    EXPECT_FALSE(manager.RemoveAccount(account));
    EXPECT_TRUE(log.contains("SecItemDelete error (-25308), User interaction is not allowed."));
    ASSERT_EQ(manager.Accounts().size(), 1u);
    EXPECT_EQ(items(server).size(), 1u);

    EXPECT_TRUE(manager.RemoveAccount(account));
    EXPECT_TRUE(manager.Accounts().empty());
    EXPECT_TRUE(items(server).empty());
    // Reading the object here is valid only because RemoveAccount gives up ownership without
    // deleting it.
    EXPECT_EQ(account->accountID, QStringLiteral("ann@example.com"));  // the caller's again, not deleted

    // A failed add is reported, the session's account stays listed.
    SecSimulation::failNextWrite(errSecNotAvailable);
    // The earlier removal deleted the item, so this save takes the add path and not the update
    // path. Listing happens despite the failure, which makes the account the manager's again.
    EXPECT_FALSE(manager.SaveAccount(account));
    EXPECT_TRUE(log.contains("SecItemAdd error (-25291), No keychain is available."));
    EXPECT_EQ(manager.Accounts().size(), 1u);
}

}  // namespace
