/*
 * Checks the keychain calls through their public functions, with SecSimulation choosing the
 * backend and injecting failures. One parameterised test runs the life of an item against each
 * backend, and two plain tests cover bad input with message texts and the promise that data never
 * reaches a file in clear. Dict and the small helpers build the CF queries and unpack the results.
 * Since the backend is global to the process, each test selects its own first and ends with the
 * memory keychain in place.
 */
#include "security/SecItem.h"
#include "security/Simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Distinctive enough that finding it in a file can only mean the item's data was written there.
constexpr const char* kToken = "tok-5e1c0a9f-keychain-test";

// The caller must release the string.
CFStringRef str(const std::string& s)
{
    return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

// For CFString values that fit in 512 bytes with their terminator.
std::string text(CFTypeRef value)
{
    char buffer[512] = {};
    CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Goes by the stored length, so zero bytes are compared too.
std::string bytes(CFTypeRef value)
{
    auto data = static_cast<CFDataRef>(value);
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
}

// Owns one dictionary for its scope. The dictionary retains what is put in, so the setters release
// the values they create themselves.
struct Dict {
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    ~Dict() { CFRelease(d); }
    Dict& set(CFStringRef key, CFTypeRef value)
    {
        CFDictionarySetValue(d, key, value);
        return *this;
    }
    // Needed for literals: without it a const char* would convert to CFTypeRef, a plain const
    // void*, in preference to std::string, and the raw characters would be stored as if they were
    // a CF object.
    Dict& set(CFStringRef key, const char* value) { return set(key, std::string(value)); }
    Dict& set(CFStringRef key, const std::string& value)
    {
        CFStringRef s = str(value);
        CFDictionarySetValue(d, key, s);
        CFRelease(s);
        return *this;
    }
    Dict& data(CFStringRef key, const std::string& value)
    {
        CFDataRef b = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(value.data()), static_cast<CFIndex>(value.size()));
        CFDictionarySetValue(d, key, b);
        CFRelease(b);
        return *this;
    }
};

// Names one exact item. It serves as a query as it stands, and as the attributes of an add once
// data is set.
Dict item(const std::string& server, const std::string& account)
{
    Dict q;
    q.set(kSecClass, kSecClassInternetPassword).set(kSecAttrServer, server).set(kSecAttrAccount, account);
    return q;
}

// The same table runs against memory and, when one answers, the Secret Service.
class SecItemTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "memory") {
            // Also starts from an empty store and drops any waiting injected failure.
            SecSimulation::useMemoryKeychain();
        } else if (!SecSimulation::useSecretService()) {
            GTEST_SKIP() << "no Secret Service on the session bus";
        }
        // The process id keeps runs that share one keyring apart.
        m_server = "https://test.invalid/keychain-" + std::to_string(::getpid());
        // A real keyring outlives the process, so an aborted run with the same id may have left
        // items behind.
        clear();
    }
    // A skipped test never got its server name and has nothing to clear. Going back to memory
    // keeps later tests away from the user's keyring.
    void TearDown() override
    {
        if (!IsSkipped())
            clear();
        SecSimulation::useMemoryKeychain();
    }
    // Must list every account the table test adds. Deleting one that does not exist is expected
    // here, so the status is ignored.
    void clear()
    {
        for (const char* account : {"a@example.com", "b@example.com"}) {
            Dict q = item(m_server, account);
            SecItemDelete(q.d);
        }
    }
    OSStatus add(const std::string& account, const std::string& data)
    {
        Dict q = item(m_server, account);
        q.data(kSecValueData, data);
        return SecItemAdd(q.d, nullptr);
    }
    std::string m_server;
};

// The blocks build on each other: the two items added near the top are what the later blocks read,
// change and delete.
TEST_P(SecItemTest, ItemTable)
{
    // Not found.
    {
        Dict q = item(m_server, "a@example.com");
        q.set(kSecReturnAttributes, kCFBooleanTrue).set(kSecReturnData, kCFBooleanTrue).set(kSecMatchLimit, kSecMatchLimitOne);
        // A bogus non-null value, so that the null check below proves the call cleared it.
        CFTypeRef result = reinterpret_cast<CFTypeRef>(1);
        EXPECT_EQ(SecItemCopyMatching(q.d, &result), errSecItemNotFound);
        EXPECT_EQ(result, nullptr);
    }
    ASSERT_EQ(add("a@example.com", std::string("{\"token\":\"") + kToken + "\"}"), errSecSuccess);
    EXPECT_EQ(add("a@example.com", "other"), errSecDuplicateItem);
    // The explicit length of 6 keeps the zero byte and what follows; built from the literal alone,
    // the string would end after "b".
    ASSERT_EQ(add("b@example.com", std::string("b\0zero", 6)), errSecSuccess);

    // Match limit one: a dictionary with attributes and data.
    {
        // Both accounts exist by now, so this also shows that the account narrows the match.
        Dict q = item(m_server, "b@example.com");
        q.set(kSecReturnAttributes, kCFBooleanTrue).set(kSecReturnData, kCFBooleanTrue).set(kSecMatchLimit, kSecMatchLimitOne);
        CFTypeRef result = nullptr;
        ASSERT_EQ(SecItemCopyMatching(q.d, &result), errSecSuccess);
        ASSERT_EQ(CFGetTypeID(result), CFDictionaryGetTypeID());
        auto dict = static_cast<CFDictionaryRef>(result);
        EXPECT_EQ(text(CFDictionaryGetValue(dict, kSecAttrAccount)), "b@example.com");
        EXPECT_EQ(text(CFDictionaryGetValue(dict, kSecAttrServer)), m_server);
        EXPECT_EQ(bytes(CFDictionaryGetValue(dict, kSecValueData)), std::string("b\0zero", 6));
        CFRelease(result);
    }
    // Match limit all, attributes only: an array in the order of adding, without data.
    {
        // No account is given, so both items of the server match, in the order they were added.
        Dict q;
        q.set(kSecClass, kSecClassInternetPassword).set(kSecAttrServer, m_server);
        q.set(kSecReturnAttributes, kCFBooleanTrue).set(kSecMatchLimit, kSecMatchLimitAll);
        CFTypeRef result = nullptr;
        ASSERT_EQ(SecItemCopyMatching(q.d, &result), errSecSuccess);
        ASSERT_EQ(CFGetTypeID(result), CFArrayGetTypeID());
        auto array = static_cast<CFArrayRef>(result);
        ASSERT_EQ(CFArrayGetCount(array), 2);
        auto first = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, 0));
        EXPECT_EQ(text(CFDictionaryGetValue(first, kSecAttrAccount)), "a@example.com");
        // Data was not asked for, so its key must be absent.
        EXPECT_EQ(CFDictionaryGetValue(first, kSecValueData), nullptr);
        EXPECT_EQ(text(CFDictionaryGetValue(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, 1)), kSecAttrAccount)),
                  "b@example.com");
        CFRelease(result);
    }
    // Another server sees nothing.
    {
        Dict q;
        // The stored server is a prefix of this one, so a match by prefix would show up here.
        q.set(kSecClass, kSecClassInternetPassword).set(kSecAttrServer, m_server + "-other");
        q.set(kSecReturnAttributes, kCFBooleanTrue).set(kSecMatchLimit, kSecMatchLimitAll);
        CFTypeRef result = nullptr;
        EXPECT_EQ(SecItemCopyMatching(q.d, &result), errSecItemNotFound);
    }
    // Update in place, then delete.
    {
        Dict q = item(m_server, "a@example.com");
        Dict change;
        change.data(kSecValueData, "updated");
        EXPECT_EQ(SecItemUpdate(q.d, change.d), errSecSuccess);
        Dict read = item(m_server, "a@example.com");
        // With data alone the result is the CFData itself, not a dictionary.
        read.set(kSecReturnData, kCFBooleanTrue);
        CFTypeRef result = nullptr;
        ASSERT_EQ(SecItemCopyMatching(read.d, &result), errSecSuccess);
        EXPECT_EQ(bytes(result), "updated");
        CFRelease(result);
        EXPECT_EQ(SecItemDelete(q.d), errSecSuccess);
        // The second delete proves that the first one removed the item, and the update after it
        // shows that updating does not create one.
        EXPECT_EQ(SecItemDelete(q.d), errSecItemNotFound);
        EXPECT_EQ(SecItemUpdate(q.d, change.d), errSecItemNotFound);
    }
}

// SetUp compares against "memory" only; any other value selects the Secret Service.
INSTANTIATE_TEST_SUITE_P(Backends, SecItemTest, testing::Values("memory", "secret-service"));

TEST(SecItem, BadQueriesAndMessages)
{
    SecSimulation::useMemoryKeychain();
    Dict noClass;
    // Complete except for the class, so the missing class is what gets it refused.
    noClass.set(kSecAttrServer, "s").set(kSecAttrAccount, "a");
    CFTypeRef result = nullptr;
    EXPECT_EQ(SecItemCopyMatching(noClass.d, &result), errSecParam);
    Dict noData = item("s", "a");
    EXPECT_EQ(SecItemAdd(noData.d, nullptr), errSecParam);

    // The first add must fail without storing anything. The same add then succeeds instead of
    // giving errSecDuplicateItem, which shows both that nothing was stored and that the failure
    // was used up.
    SecSimulation::failNextWrite(errSecInteractionNotAllowed);
    Dict q = item("s", "a");
    q.data(kSecValueData, "x");
    EXPECT_EQ(SecItemAdd(q.d, nullptr), errSecInteractionNotAllowed);
    EXPECT_EQ(SecItemAdd(q.d, nullptr), errSecSuccess);

    CFStringRef message = SecCopyErrorMessageString(errSecItemNotFound, nullptr);
    EXPECT_EQ(text(message), "The specified item could not be found in the keychain.");
    CFRelease(message);
    // A status the message table does not know.
    message = SecCopyErrorMessageString(-1, nullptr);
    EXPECT_EQ(text(message), "Unknown keychain error (-1).");
    CFRelease(message);
}

// Whatever the backend, no file under the home folder ever holds an item's data. Under the
// keyring run the home is the one the keyring daemon writes to.
TEST(SecItem, NoFileHoldsTheData)
{
    namespace fs = std::filesystem;
    // When the variable is set, a Secret Service must answer or the test fails. Otherwise the test
    // runs on memory with a fresh folder as home.
    const char* given = std::getenv("SEC_TEST_HOME");
    const fs::path home = given ? fs::path(given) : fs::temp_directory_path() / ("sec-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // Points HOME at the scanned folder, so anything written to the home would be found there.
    if (!given)
        ::setenv("HOME", home.c_str(), 1);
    SecSimulation::useMemoryKeychain();
    if (given) {
        ASSERT_TRUE(SecSimulation::useSecretService());
    }
    Dict q = item("https://test.invalid/home", "a@example.com");
    q.data(kSecValueData, kToken);
    EXPECT_EQ(SecItemAdd(q.d, nullptr), errSecSuccess);
    Dict read = item("https://test.invalid/home", "a@example.com");
    read.set(kSecReturnData, kCFBooleanTrue);
    CFTypeRef result = nullptr;
    ASSERT_EQ(SecItemCopyMatching(read.d, &result), errSecSuccess);
    EXPECT_EQ(bytes(result), kToken);
    CFRelease(result);
    int files = 0;
    // The scan has to come before the delete, while the item is still held; afterwards it would
    // prove little.
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(content.find(kToken), std::string::npos) << entry.path();
    }
    EXPECT_EQ(SecItemDelete(q.d), errSecSuccess);
    SecSimulation::useMemoryKeychain();
    // Only the folder made here is removed; a given home belongs to whoever set it.
    if (!given)
        fs::remove_all(home);
}

}  // namespace
