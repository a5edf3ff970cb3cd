/*
 * Checks the banner that describes the application in a log: its line layout, its padded key
 * column and its values. The fixture creates a temporary application bundle and feeds the
 * simulated platform sources, so version, path and machine identifier are known beforehand. Most
 * tests build the text, split it at line feeds and look values up by key; the last one sends it
 * through the print path and captures it. Simulated data, time zone and print callback are
 * process-wide and have to be put back.
 */
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/ApplicationBanner.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/NorvaneSystemInfo.h"
#include "portable-core/system/PlatformInfoSimulation.h"
#include "portable-core/text/NplString.h"

#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The value of "    KEY<padding>value" lines, by key.
std::string valueOf(const Strings& lines, const std::string& key)
{
    // Values start at column 28: 4 spaces plus a key padded to 24. A line of exactly 28 characters
    // gives an empty value, which stays distinct from the missing marker.
    for (const auto& line : lines)
        if (line.compare(0, 4 + key.size(), "    " + key) == 0 && line.size() >= 28)
            return line.substr(28);
    return "<missing>";
}

class Banner : public ::testing::Test {
protected:
    Banner()
    {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/npl-banner-XXXXXX";
        root = mkdtemp(pattern);
        bundle = root + "/Tessaro.app";
        NplFile_CreateFolder(bundle, true);
        CFSimulation::registerBundle("com.example.banner", bundle,
                                     {{"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "77"}});
        CFSimulation::setMainBundle("com.example.banner");
        NplPlatformInfoSimulation::SetPlatformUUID("01234567-89AB-CDEF-0123-456789ABCDEF");
        NplPlatformInfoSimulation::SetText("kern.osproductversion", std::string("14.5"));
    }
    ~Banner() override
    {
        // The simulated data would otherwise leak into later tests of the same process.
        CFSimulation::unregisterBundle("com.example.banner");
        NplPlatformInfoSimulation::Reset();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    static Strings lines(const std::string& text) { return NplString_Split(text, "\n"); }

    std::string root, bundle;
};

} // namespace

TEST(BannerLines, KeysArePaddedTo24CharactersAfterALeadingLineFeed)
{
    using NorvaneLogging::FormatKeyValueLine;
    // PATH has 4 characters, so 20 spaces fill the 24. The key of 30 below is neither cut nor
    // padded, and its value follows directly.
    EXPECT_EQ(FormatKeyValueLine("PATH", "/Applications/X.app"),
              "\n    PATH" + std::string(20, ' ') + "/Applications/X.app");
    const std::string longKey(30, 'K');
    EXPECT_EQ(FormatKeyValueLine(longKey, "v"), "\n    " + longKey + "v");
    EXPECT_EQ(FormatKeyValueLine(NorvaneLogging::KeySentryUserID, ""), "\n    Sentry User ID          ");
}

TEST_F(Banner, LayoutAndValuesWithoutQt)
{
    const std::string text = NplDebug_LogAppInfo_toString();
    const Strings l = lines(text);
    const std::string sep(80, '-');
    // "", "", "=", 4 keys, "-", 2 keys, "-", 2 keys, "-", "", "" (the text ends in two line feeds)
    ASSERT_EQ(l.size(), 16u) << text;
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], std::string(80, '='));
    EXPECT_EQ(l[7], sep);
    EXPECT_EQ(l[10], sep);
    EXPECT_EQ(l[13], sep);
    EXPECT_EQ(l[14], "");
    EXPECT_EQ(l[15], "");
    const Strings keys = {"APPLICATION", "VERSION", "BUILD TIME", "PATH", "OS VERSION", "MACHINE ID",
                          "LOG SESSION STARTED", "LOG FILE STARTED"};
    // The indices skip the separators at 7 and 10.
    const size_t at[] = {3, 4, 5, 6, 8, 9, 11, 12};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(l[at[i]].substr(0, 4 + keys[i].size()), "    " + keys[i]) << l[at[i]];

    EXPECT_EQ(valueOf(l, "APPLICATION"), "Tessaro");
    EXPECT_EQ(valueOf(l, "VERSION"), "3.1 (77)");
    EXPECT_EQ(valueOf(l, "PATH"), bundle);
    EXPECT_EQ(valueOf(l, "OS VERSION"), "macOS 14.5");
    // The salted hash that usage reports send (HMAC-SHA256 of the stored id, computed with Python's
    // hmac), never the machine id in either of its forms.
    EXPECT_EQ(valueOf(l, "MACHINE ID"), "0D961241-5499-ECF3-76FB-9E0B68BD9522");
    EXPECT_EQ(text.find("0123456789AB"), std::string::npos);
    EXPECT_EQ(text.find("0123456789ab"), std::string::npos);
    // The same identifier written as 32 lower-case digits without dashes must give the same hash,
    // and an empty one stays empty.
    EXPECT_EQ(NorvaneSystemInfo::HashMachineID("0123456789abcdef0123456789abcdef"), valueOf(l, "MACHINE ID"));
    EXPECT_EQ(NorvaneSystemInfo::HashMachineID(""), "");
    // "Mmm d yyyy hh:mm:ss"
    const std::string build = valueOf(l, "BUILD TIME");
    std::tm parsed{};
    EXPECT_NE(strptime(build.c_str(), "%b %d %Y %H:%M:%S", &parsed), nullptr) << build;
    // strptime accepts any run of spaces, so it would miss the extra one that __DATE__ puts before
    // a single-digit day; hence the separate check.
    EXPECT_EQ(build.find("  "), std::string::npos);
}

TEST_F(Banner, QtVersionAddsAThirdMiddleLine)
{
    const std::string resources = bundle + "/Contents/Frameworks/QtCore.framework/Versions/A/Resources";
    NplFile_CreateFolder(resources, true);
    std::ofstream(resources + "/Info.plist") << "<plist><dict><key>CFBundleVersion</key><string>6.4.2</string>"
                                                "</dict></plist>";
    const Strings l = lines(NplDebug_LogAppInfo_toString());
    // One line more than the usual 16; it takes index 10, where the separator stood.
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(valueOf(l, "QT VERSION"), "6.4.2");
    EXPECT_EQ(l[10].substr(0, 14), "    QT VERSION");
}

TEST_F(Banner, LaterBannersRepeatTheSessionStartAndShowTheirOwnFileStart)
{
    // A different zone changes the "%z" of the current time without waiting for the clock.
    const char* oldZone = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    const Strings first = lines(NplDebug_LogAppInfo_toString());
    // The sign in TZ is reversed: XYZ-5 lies five hours east of UTC and prints as +0500.
    setenv("TZ", "XYZ-5", 1);
    tzset();
    const Strings second = lines(NplDebug_LogAppInfo_toString());
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // The session start must keep its first text even though the zone has changed since.
    EXPECT_EQ(valueOf(first, "LOG SESSION STARTED"), valueOf(second, "LOG SESSION STARTED"));
    EXPECT_NE(valueOf(first, "LOG FILE STARTED"), valueOf(second, "LOG FILE STARTED"));
    EXPECT_EQ(valueOf(second, "LOG FILE STARTED").substr(20), "+0500");
}

TEST_F(Banner, LoggedOnceAtInformationLevelWithItsOwnLineFeeds)
{
    struct Capture {
        std::vector<std::pair<int, std::string>> lines;
    } capture;
    dbgsetcallback(
        [](void* context, int level, const char* line, int length) {
            // The line is copied by its length because it must outlive the call.
            static_cast<Capture*>(context)->lines.emplace_back(level, std::string(line, static_cast<size_t>(length)));
        },
        &capture);
    // Output to the callback is switched on only after it is set, and off before it is cleared.
    // The capture lives on this stack frame, so the callback must be gone before the test returns.
    dbgcommand("callback");
    NplDebug_LogAppInfo();
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);

    std::vector<std::pair<int, std::string>> banners;
    // Other messages may reach the callback too, so only lines naming the banner function count.
    for (const auto& captured : capture.lines)
        if (captured.second.find("NplDebug_LogAppInfo") != std::string::npos)
            banners.push_back(captured);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].first, eDbgPrintLevelInfo);
    const std::string& line = banners[0].second;
    EXPECT_NE(line.find("inf"), std::string::npos);
    EXPECT_NE(line.find("NplDebug_LogAppInfo"), std::string::npos);
    EXPECT_NE(line.find(std::string(80, '=')), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 2), "\n\n");
    EXPECT_EQ(line.substr(line.size() - 3, 1), "-");  // no line feed added after the banner's own
}
