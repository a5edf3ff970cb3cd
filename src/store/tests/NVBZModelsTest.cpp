#include "store/NVBZDecode.h"
#include "store/NVBZModels.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

namespace {

using nlohmann::json;

const char* kUser = R"({"avatar_resolutions":[{"asset_cdn":"https://cdn/a.png","id":7,"resolution":"64x64"}],
  "default_avatar_color":"teal","email":"ann@example.com","first_name":"Ann","last_name":"B","id":"u1",
  "country_code":"DE","last_login":"2026-01-01","preferred_currency":"EUR","preferred_language":"de"})";

json user() { return json::parse(kUser); }

// The message of what a decode throws, or "" when it succeeds.
std::string failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

template <typename T>
QFuture<T> decodeBody(const QByteArray& body)
{
    return NVBZDecode::Whole<T>(QtFuture::makeReadyFuture(body));
}

TEST(Models, UserProfile)
{
    auto u = user().get<NVBZ::UserInfo>();
    ASSERT_EQ(u.avatar_resolutions.size(), 1u);
    EXPECT_EQ(u.avatar_resolutions[0].resolution.width, 64);
    EXPECT_EQ(u.country_code, "DE");

    auto j = user();
    j["avatar_resolutions"][0]["resolution"] = "64-64";
    u = j.get<NVBZ::UserInfo>();
    EXPECT_TRUE(u.avatar_resolutions.empty());
    EXPECT_EQ(u.email, "ann@example.com");
    EXPECT_EQ(u.preferred_language, "de");

    j = user();
    j.erase("country_code");
    EXPECT_EQ(j.get<NVBZ::UserInfo>().country_code, "");
    j["country_code"] = nullptr;
    EXPECT_EQ(j.get<NVBZ::UserInfo>().country_code, "");

    // Written: nine keys, no avatar list; read back equal.
    json written = user().get<NVBZ::UserInfo>();
    EXPECT_EQ(written.size(), 9u);
    EXPECT_FALSE(written.contains("avatar_resolutions"));
    const auto back = written.get<NVBZ::UserInfo>();
    EXPECT_TRUE(back.avatar_resolutions.empty());
    EXPECT_EQ(json(back), written);
}

TEST(Models, FailureTexts)
{
    struct Case {
        std::string name;
        std::function<void()> read;
        std::string what;
    };
    auto userWith = [](const char* key, json value) {
        auto j = user();
        j[key] = std::move(value);
        return j;
    };
    const json download = {{"direct_link", "https://x/f.zip"}, {"file_size", 10}, {"product_name", "P"}};
    const std::vector<Case> cases = {
        {"email null", [&] { userWith("email", nullptr).get<NVBZ::UserInfo>(); },
         "[json.exception.type_error.302] type must be string, but is null"},
        {"id number", [&] { userWith("id", 42).get<NVBZ::UserInfo>(); },
         "[json.exception.type_error.302] type must be string, but is number"},
        {"no direct link", [&] { json d = download; d.erase("direct_link"); d.get<NVBZ::DownloadInfo>(); },
         "[json.exception.out_of_range.403] key 'direct_link' not found"},
        {"file size text", [&] { json d = download; d["file_size"] = "10"; d.get<NVBZ::DownloadInfo>(); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"stock id text", [] { json{{"id", "1"}, {"title", "t"}, {"download_formats", nullptr}}.get<NVBZ::StockreelItemInfo>(); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"stock id boolean", [] { json{{"id", true}, {"title", "t"}, {"download_formats", nullptr}}.get<NVBZ::StockreelItemInfo>(); },
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"results object", [] { NVBZDecode::List<NVBZ::VariantInfo>(QtFuture::makeReadyFuture(QByteArray(R"({"results":{}})")), "results").result(); },
         "[json.exception.type_error.302] type must be array, but is object"},
        {"bare array", [] { NVBZDecode::List<NVBZ::VariantInfo>(QtFuture::makeReadyFuture(QByteArray("[]")), "results").result(); },
         "[json.exception.type_error.304] cannot use at() with array"},
        {"version without name",
         [] { json{{"id", "1"}, {"version_number", "2"}, {"os_versions", {{{"number", "1"}}}}}.get<NVBZ::PadlumeItemVersion>(); },
         "[json.exception.out_of_range.403] key 'name' not found"},
        {"resolution X", [] { NVBZ::from_string("128X64"); }, "Resolution string invalid"},
        {"resolution empty", [] { NVBZ::from_string(""); }, "Resolution string invalid"},
        {"resolution x64", [] { NVBZ::from_string("x64"); }, "stoi"},
        {"pending number", [] { json{{"pending", {1}}, {"succeeded", json::array()}}.get<NVBZ::MyProducts>(); },
         "[json.exception.type_error.302] type must be string, but is number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.read), c.what) << c.name;

    // Parse failures: empty body, text after the value, a comment, a NUL ending the text early.
    for (const QByteArray& body : {QByteArray(""), QByteArray("{} x"), QByteArray("{/*c*/}"), QByteArray("{\0}", 3)}) {
        const std::string what = failure([&] { decodeBody<NVBZ::MyProducts>(body).result(); });
        EXPECT_EQ(what.rfind("[json.exception.parse_error.101] parse error", 0), 0u) << what;
    }
    // The rest of the text is the library's own; compare with what it says itself.
    std::string own;
    try {
        [[maybe_unused]] const json parsed = json::parse("");
    } catch (const std::exception& e) {
        own = e.what();
    }
    EXPECT_EQ(failure([] { decodeBody<NVBZ::MyProducts>("").result(); }), own);
}

TEST(Models, ValuesAndDefaults)
{
    const auto r = NVBZ::from_string("128x64");
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(r.height, 64);
    EXPECT_EQ(NVBZ::from_string("64x64px").height, 64);
    EXPECT_EQ(NVBZ::from_string("1x2x3").height, 2);
    EXPECT_EQ(NVBZ::to_string(r), "128x64");

    json d = {{"direct_link", "l"}, {"file_size", true}, {"product_name", "P"}};
    auto info = d.get<NVBZ::DownloadInfo>();
    EXPECT_EQ(info.file_size, 1u);
    EXPECT_EQ(info.version_number, "0");
    EXPECT_EQ(info.metadata_id, "");
    d["metadata"] = nullptr;
    EXPECT_EQ(d.get<NVBZ::DownloadInfo>().mac_destination_path, "");
    d["metadata"] = {{"id", "m"}, {"mac_destination_path", "/Library/X"}};
    info = d.get<NVBZ::DownloadInfo>();
    EXPECT_EQ(info.metadata_id, "m");
    EXPECT_EQ(info.mac_destination_path, "/Library/X");

    const json version = {{"id", "1"}, {"version_number", "2"},
                          {"os_versions", {{{"name", "mac"}, {"number", "12.0"}}, {{"name", "windows"}, {"number", 10}}}}};
    const auto v = version.get<NVBZ::PadlumeItemVersion>();
    EXPECT_EQ(v.mac_os_version, "12.0");
    EXPECT_EQ(v.windows_os_version, "0");
    EXPECT_EQ(v.min_app_version, "0");
    json onlyMac = version;
    onlyMac["os_versions"] = {{{"name", "mac"}, {"number", "12.0"}}};
    EXPECT_EQ(onlyMac.get<NVBZ::PadlumeItemVersion>().windows_os_version, "");

    EXPECT_TRUE(NVBZDecode::List<NVBZ::PadlumeItemInfo>(QtFuture::makeReadyFuture(QByteArray(R"({"collection":[]})")), "collection")
                    .result()
                    .empty());

    const auto stock = decodeBody<NVBZ::StockreelItemInfo>(R"({"id":12345,"title":"t","download_formats":{"mp4":1,"hd":2}})").result();
    EXPECT_EQ(stock.id, "12345");
    EXPECT_EQ(stock.download_formats, (std::vector<std::string>{"hd", "mp4"}));
    EXPECT_EQ(stock.raw["title"], "t");
    EXPECT_EQ(json::parse(R"({"id":1,"title":"t","download_formats":["a","b"]})").get<NVBZ::StockreelItemInfo>().download_formats,
              (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(json::parse(R"({"id":1,"title":"t","download_formats":"a"})").get<NVBZ::StockreelItemInfo>().download_formats,
              (std::vector<std::string>{""}));

    auto order = json::parse(R"({"id":null,"items":[]})").get<NVBZ::OrderResult>();
    EXPECT_TRUE(order.has_id);
    EXPECT_TRUE(order.items.empty());
    EXPECT_FALSE(json::parse(R"({"items":[]})").get<NVBZ::OrderResult>().has_id);

    NVBZ::Orders orders{{{"bazaar", "v1"}, {"bazaar", "v2"}}};
    EXPECT_EQ(json(orders).dump(), R"({"items":[{"origin":"bazaar","variant_id":"v1"},{"origin":"bazaar","variant_id":"v2"}]})");
    EXPECT_EQ(json(NVBZ::PadlumeId{"e", "p"}).dump(), R"({"extension":"e","padlumeid":"p"})");
}

// Numbers from the store are range-checked before they are narrowed: an out-of-range floating
// number was undefined behaviour, an out-of-range integer wrapped.
TEST(Models, NumbersThatDoNotFitAreRefused)
{
    const std::string refused = "[json.exception.out_of_range.406] number out of range for ";
    auto download = [](const char* size) {
        return decodeBody<NVBZ::DownloadInfo>(
            QByteArray(R"({"direct_link":"l","product_name":"P","file_size":)") + size + "}");
    };
    for (const char* size : {"1e30", "-1", "-1.5", "18446744073709551616.0", "-1e308"}) {
        const std::string what = failure([&] { download(size).result(); });
        EXPECT_EQ(what.rfind(refused + "'file_size'", 0), 0u) << size << ": " << what;
    }
    const struct {
        const char* size;
        uint64_t value;
    } fits[] = {{"18446744073709551615", UINT64_MAX}, {"1.8446744073709550e19", 18446744073709549568ull},
                {"-0.5", 0}, {"10.9", 10}, {"false", 0}};
    for (const auto& f : fits)
        EXPECT_EQ(download(f.size).result().file_size, f.value) << f.size;

    auto avatar = [](json id) {
        return json{{"asset_cdn", "a"}, {"id", std::move(id)}, {"resolution", "1x1"}}.get<NVBZ::AvatarResolution>();
    };
    for (const json& id : {json(3e9), json(2147483648u), json(-2147483649LL), json(-2147483648.5 - 1)})
        EXPECT_EQ(failure([&] { avatar(id); }).rfind(refused + "'id'", 0), 0u) << id.dump();
    EXPECT_EQ(avatar(2147483647.9).id, INT32_MAX);
    EXPECT_EQ(avatar(-2147483648.9).id, INT32_MIN);
    EXPECT_EQ(avatar(json(-2147483648LL)).id, INT32_MIN);
    // Inside a profile the avatar list is all or nothing.
    auto u = user();
    u["avatar_resolutions"][0]["id"] = 3e9;
    EXPECT_TRUE(u.get<NVBZ::UserInfo>().avatar_resolutions.empty());

    auto stock = [](const char* id) {
        return decodeBody<NVBZ::StockreelItemInfo>(QByteArray(R"({"title":"t","download_formats":null,"id":)") + id + "}");
    };
    for (const char* id : {"1e300", "-1e300", "9223372036854775808", "18446744073709551615", "9.3e18"})
        EXPECT_EQ(failure([&] { stock(id).result(); }).rfind(refused + "'id'", 0), 0u) << id;
    EXPECT_EQ(stock("9223372036854775807").result().id, "9223372036854775807");
    EXPECT_EQ(stock("-9223372036854775808").result().id, "-9223372036854775808");
    EXPECT_EQ(stock("-9.2e18").result().id, "-9200000000000000000");
}

// Random and truncated bodies from a fixed seed: every decode ends with a model or a
// std::exception, never with undefined behaviour (the sanitizer build checks that).
TEST(Models, RandomAndTruncatedBodiesFailCleanly)
{
    const std::string bodies[] = {
        R"({"direct_link":"l","file_size":10,"metadata":{"id":"m","mac_destination_path":"~/x"},"product_name":"P","version_number":"1"})",
        kUser,
        R"({"id":12345,"title":"t","download_formats":{"mp4":1,"hd":2}})",
        R"({"collection":[{"extension":"e","org_name":"o","product_id":"p","product_name":"n","variant_id":"v","variant_name":"w","padlumeid":"i","is_free":true,"versions":[{"id":"1","version_number":"2","os_versions":[{"name":"mac","number":"1"}]}]}]})",
    };
    const char* extremes[] = {"1e308", "-1e308", "3e9", "1e300", "-0.0", "18446744073709551616", "-9223372036854775809",
                              "4294967296", "2147483648", "-1", "0.5", "1e-320", "true", "null", "\"7\""};
    std::mt19937 random(20240611);
    auto decodeAll = [](const std::string& text) {
        const QByteArray body = QByteArray::fromStdString(text);
        for (const std::function<void()>& read : std::initializer_list<std::function<void()>>{
                 [&] { decodeBody<NVBZ::DownloadInfo>(body).result(); },
                 [&] { decodeBody<NVBZ::UserInfo>(body).result(); },
                 [&] { decodeBody<NVBZ::StockreelItemInfo>(body).result(); },
                 [&] { NVBZDecode::List<NVBZ::PadlumeItemInfo>(QtFuture::makeReadyFuture(body), "collection").result(); },
             })
            failure(read);  // a model or an exception; anything else ends the test program
    };
    for (const std::string& body : bodies) {
        for (size_t length = 0; length <= body.size(); ++length)
            decodeAll(body.substr(0, length));
        for (int round = 0; round < 300; ++round) {
            std::string text = body;
            // Every number of the body replaced by a chosen extreme, or random bytes flipped.
            if (round % 2 == 0) {
                std::string out;
                for (size_t i = 0; i < text.size();) {
                    const bool startsNumber = (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-') &&
                                              i > 0 && (text[i - 1] == ':' || text[i - 1] == '[' || text[i - 1] == ',');
                    if (!startsNumber) {
                        out += text[i++];
                        continue;
                    }
                    while (i < text.size() && std::strchr("0123456789+-.eE", text[i]) != nullptr)
                        ++i;
                    out += extremes[random() % std::size(extremes)];
                }
                text = out;
            } else {
                for (int flips = 1 + random() % 4; flips > 0; --flips)
                    text[random() % text.size()] = static_cast<char>(random() % 256);
            }
            decodeAll(text);
        }
    }
}

TEST(Models, FailedRequestPassesThrough)
{
    QPromise<QByteArray> promise;
    auto whole = NVBZDecode::Whole<NVBZ::UserInfo>(promise.future());
    promise.start();
    promise.setException(std::make_exception_ptr(std::runtime_error("Network error: ContentNotFoundError")));
    promise.finish();
    EXPECT_EQ(failure([&] { whole.result(); }), "Network error: ContentNotFoundError");
}

}  // namespace
