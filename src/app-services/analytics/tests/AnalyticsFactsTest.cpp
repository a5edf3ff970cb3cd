// Facts read from a fake root folder and from replaced sources.
#include "AnalyticsTestSupport.h"

#include "app-services/analytics/AnalyticsData.h"
#include "app-services/analytics/AnalyticsFacts.h"
#include "app-services/analytics/AnalyticsUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

#include <cstdlib>
#include <fstream>

using namespace AnalyticsTest;
namespace impl = analytics::impl;

namespace {

// Each test reads from its own temporary folder in place of the file system's root. The root
// folder and the screen source are settings of the whole process, so TearDown puts both back;
// otherwise a later test would read from a folder that is already deleted.
class FactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        Write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        // The length is given because a string built from the bare literal would end at the NUL:
        // 12 letters and the space count as "Acme Systems", then NUL and newline make 14.
        Write("sys/class/dmi/id/sys_vendor", std::string("Acme Systems\0\n", 14));
        Write("sys/class/dmi/id/product_name", "Workstation 9\n");
        // MemTotal stands second, so the reader has to find it by its key and not by its position;
        // 16777216 / 1024 = 16384.
        Write("proc/meminfo", "MemFree:  1000 kB\nMemTotal:       16777216 kB\n");
        Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 3.00GHz\n");
        Write("etc/os-release", "NAME=\"Test\"\nVERSION_ID=\"12\"\n");
        impl::setRootFolder(root.path().toStdString());
    }
    void TearDown() override
    {
        impl::setRootFolder("");
        impl::setScreenSource(nullptr);
    }
    // Replaces a file that exists. The temporary stream closes at the end of its statement, so the
    // bytes are in the file before the next fact is read.
    void Write(const std::string& relative, const std::string& bytes)
    {
        const QString file = root.filePath(QString::fromStdString(relative));
        QDir().mkpath(QFileInfo(file).path());
        std::ofstream(file.toStdString(), std::ios::binary) << bytes;
    }

    QTemporaryDir root;
};

// Files are rewritten and removed between the calls, so the facts checked again here must come
// from the files at each call and not from a stored first result.
TEST_F(FactsTest, FilesUnderTheRoot)
{
    EXPECT_EQ(impl::getRAMCapacityMB(), 16384);
    EXPECT_EQ(impl::getDeviceManufacturer(), "Acme Systems");  // cut at the NUL
    EXPECT_EQ(impl::getProduct(), "Workstation 9");
    EXPECT_EQ(impl::getProcessorName(), "Test CPU @ 3.00GHz");
    EXPECT_EQ(impl::getOSVersion(), "12");
    const auto attributes = analytics::data::build::session_start_custom_attributes();
    EXPECT_EQ(attributes["ram_capacity"], 16384);
    EXPECT_EQ(attributes["mainboard_manufacturer"], "Acme Systems");
    // SetUp writes a product name but nothing more about the board, so the model stays empty.
    EXPECT_EQ(attributes["mainboard_model"], "");
    EXPECT_EQ(attributes["primary_graphics_card_name"], "");
    EXPECT_EQ(attributes["system_type"], "Desktop");
    // 16777727 = 16384 * 1024 + 511; the 511 kB left over do not count.
    Write("proc/meminfo", "MemTotal: 16777727 kB\n");  // not whole MiB: rounded down
    EXPECT_EQ(impl::getRAMCapacityMB(), 16384);
    // Without a MemTotal line the capacity is 0, not an error.
    Write("proc/meminfo", "");
    EXPECT_EQ(impl::getRAMCapacityMB(), 0);
    QFile::remove(root.filePath("etc/os-release"));
    EXPECT_EQ(impl::getOSVersion(), "0.0.0");
}

// 36 characters are 32 hex digits and 4 dashes. The result follows the stored id: the same id
// gives the same text, another id another text, and no id file an empty one.
TEST_F(FactsTest, TheIdentitySentIsAStableHashNeverTheMachineId)
{
    const std::string identity = impl::getHardwareUUID();
    EXPECT_EQ(identity.size(), 36u);
    EXPECT_EQ(identity, impl::getHardwareUUID());
    std::string bare = identity;
    // The first dash comes after 8 digits, so the ten-digit search below could never match while
    // the dashes are in place.
    std::erase(bare, '-');
    EXPECT_EQ(bare.find("0123456789"), std::string::npos);
    EXPECT_NE(QString::fromStdString(bare).toLower().toStdString(), "0123456789abcdef0123456789abcdef");
    Write("etc/machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(impl::getHardwareUUID(), identity);
    QFile::remove(root.filePath("etc/machine-id"));
    EXPECT_EQ(impl::getHardwareUUID(), "");
    // HMAC-SHA256 of the stored id under the identity key (Python's hmac), as the log banner shows it.
    EXPECT_EQ(identity, "0D961241-5499-ECF3-76FB-9E0B68BD9522");
}

// A POSIX TZ value counts hours west of UTC, so "XST-5:30" lies 5.5 hours east and gives 5.
// "YST+3:30" is -3.5 and gives -3, where rounding down would give -4.
TEST_F(FactsTest, TimeZoneOffsetsInWholeHoursTowardZero)
{
    struct Row {
        const char* tz;
        int hours;
    };
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string savedTz = saved ? saved : "";
    for (const Row& row : {Row{"XST-5:30", 5}, Row{"YST+3:30", -3}, Row{"UTC0", 0}, Row{"ZST-14", 14}}) {
        setenv("TZ", row.tz, 1);
        EXPECT_EQ(impl::getTimezoneOffset(), row.hours) << row.tz;
    }
    saved ? setenv("TZ", savedTz.c_str(), 1) : unsetenv("TZ");
    EXPECT_EQ(impl::timezoneOffsetHours(19800), 5);
    EXPECT_EQ(impl::timezoneOffsetHours(-12600), -3);
}

TEST_F(FactsTest, ScreensAndLocale)
{
    // An empty screen list must give zero sizes instead of reading a first screen.
    impl::setScreenSource([] { return impl::Screens{}; });
    auto info = impl::getDeviceInfo();
    EXPECT_EQ(info.screen_width, 0);
    EXPECT_EQ(info.screen_height, 0);
    EXPECT_EQ(impl::getNumScreens(), 0);
    impl::setScreenSource(nullptr);  // Qt's offscreen screen
    EXPECT_GE(impl::getNumScreens(), 1);
    EXPECT_GT(impl::getScreenWidth(), 0);

    QLocale::setDefault(QLocale("pt_BR"));
    info = impl::getDeviceInfo();
    EXPECT_EQ(info.locale_language, "pt");  // the language code alone
    EXPECT_EQ(info.locale_country, "BR");
    EXPECT_EQ(analytics::data::build::context()["location"]["country_code"], "BR");
    // The default locale belongs to the whole process, so it is set back here; info keeps the
    // values it took before and can still be checked.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(info.platform, "out_of_band");
    EXPECT_EQ(info.device_manufacturer, "Acme Systems");
}

// One byte fills two of the four output characters and needs "==". The uuid has lower-case digits,
// unlike the upper-case hardware identity.
TEST(AnalyticsUtils, Base64AndUuid)
{
    EXPECT_EQ(analytics::utils::base64_encode(""), "");
    EXPECT_EQ(analytics::utils::base64_encode("f"), "Zg==");
    EXPECT_EQ(analytics::utils::base64_encode("key:secret"), "a2Y8NySsW8PmrF==");
    const std::string id = analytics::utils::uuid();
    ASSERT_EQ(id.size(), 36u);
    for (size_t i = 0; i < id.size(); ++i)
        EXPECT_TRUE((i == 8 || i == 13 || i == 18 || i == 23) ? id[i] == '-' : std::isxdigit(id[i]) && !std::isupper(id[i]));
    EXPECT_NE(id, analytics::utils::uuid());
}

}  // namespace
