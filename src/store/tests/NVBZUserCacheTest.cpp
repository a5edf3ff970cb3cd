#include "store/NVBZUserCache.h"
#include "store/tests/StoreTestSupport.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>

namespace {

using nlohmann::json;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class UserCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        storetest::ensureApp();
        cache.user.id = "u1";
        cache.user.first_name = "Ann";
        cache.user.last_name = "B";
        cache.user.email = "ann@example.com";
        cache.user.default_avatar_color = "teal";
        cache.user.country_code = "DE";
    }
    QTemporaryDir dir;
    NVBZUserCache cache{(dir.path() + "/Bazaar").toStdString()};
    storetest::LogCapture log;
};

TEST_F(UserCacheTest, SaveAndLoadAndTheFileFormat)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    cache.setAvatar("https://cdn/a.png", image);
    ASSERT_TRUE(cache.saveCache());
    const std::string text = readFile(cache.userFilePath());
    EXPECT_EQ(text.rfind("{\n  \"avatar\": \"https://cdn/a.png\",\n  \"signature\": \"", 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(std::filesystem::exists(cache.avatarFilePath()));

    NVBZUserCache loaded(cache.folder.string());
    ASSERT_TRUE(loaded.loadCache());
    EXPECT_EQ(loaded.user.email, "ann@example.com");
    EXPECT_EQ(loaded.avatarUrl, "https://cdn/a.png");
    EXPECT_EQ(loaded.avatarImage.size(), QSize(4, 4));

    // Python's hashlib agrees with the signature.
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import hashlib,json,sys; u=json.load(open(sys.argv[1]))['user'];"
                                            "print(hashlib.sha256((u['id']+u['first_name']+u['last_name']+u['email']+sys.argv[2]).encode()).hexdigest())",
                                      QString::fromStdString(cache.userFilePath().string()), "bazaar-user-cache"});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), json::parse(text)["signature"].get<std::string>());

    // An empty avatar address with an image deletes the picture.
    cache.setAvatar("", image);
    ASSERT_TRUE(cache.saveCache());
    EXPECT_FALSE(std::filesystem::exists(cache.avatarFilePath()));
}

TEST_F(UserCacheTest, LoadTable)
{
    ASSERT_TRUE(cache.saveCache());
    const json saved = json::parse(readFile(cache.userFilePath()));
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool loads;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"id edited", [](json& j) { j["user"]["id"] = "u2"; }, false, "signature mismatch"},
        {"first name edited", [](json& j) { j["user"]["first_name"] = "Bob"; }, false, "signature mismatch"},
        {"last name edited", [](json& j) { j["user"]["last_name"] = "C"; }, false, "signature mismatch"},
        {"email edited", [](json& j) { j["user"]["email"] = "bob@example.com"; }, false, "signature mismatch"},
        {"no signature", [](json& j) { j.erase("signature"); }, false, "signature mismatch"},
        {"country edited", [](json& j) { j["user"]["country_code"] = "FR"; }, true, ""},
        {"avatar without picture", [](json& j) { j["avatar"] = "https://cdn/b.png"; }, true, ""},
    };
    for (const auto& c : cases) {
        json j = saved;
        c.edit(j);
        writeFile(cache.userFilePath(), j.dump(2));
        NVBZUserCache loaded(cache.folder.string());
        log.lines.clear();
        EXPECT_EQ(loaded.loadCache(), c.loads) << c.name;
        if (c.loads) {
            EXPECT_TRUE(loaded.avatarUrl.empty()) << c.name;
            EXPECT_TRUE(loaded.avatarImage.isNull()) << c.name;
        } else {
            EXPECT_TRUE(loaded.user.id.empty()) << c.name;
            EXPECT_EQ(log.count(std::string("[BZ] failed to read norvane user cache: ") + c.reason), 1) << c.name;
        }
    }
    // Missing file: the reason from the reader, an empty cache.
    std::filesystem::remove(cache.userFilePath());
    NVBZUserCache missing(cache.folder.string());
    EXPECT_FALSE(missing.loadCache());
    EXPECT_EQ(log.count("[BZ] failed to read norvane user cache: "), 1);
    EXPECT_TRUE(missing.user.email.empty());
}

TEST_F(UserCacheTest, EmptyIdAndSecretOnly)
{
    NVBZUserCache empty(cache.folder.string());
    EXPECT_FALSE(empty.saveCache());
    EXPECT_FALSE(std::filesystem::exists(cache.folder));
    EXPECT_EQ(empty.signature(),
              QCryptographicHash::hash("bazaar-user-cache", QCryptographicHash::Sha256).toHex().toStdString());
}

// A write that fails part-way (the file-size limit binds root too) keeps the previous file.
TEST_F(UserCacheTest, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(cache.saveCache());
    const std::string before = readFile(cache.userFilePath());
    cache.user.first_name = std::string(4096, 'a');
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = cache.saveCache();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(cache.userFilePath()), before);
    EXPECT_EQ(log.count("Failed to write norvane user cache: "), 1);
}

}  // namespace
