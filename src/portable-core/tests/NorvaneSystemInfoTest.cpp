#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/system/NorvaneSystemInfo.h"
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/system/PlatformInfoSimulation.h"

#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

class SystemInfo : public ::testing::Test {
protected:
    SystemInfo()
    {
        char pattern[] = "/tmp/npl-sysinfo-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~SystemInfo() override
    {
        NplPlatformInfoSimulation::Reset();
        CFSimulation::unregisterBundle("com.example.sysinfo");
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void mainBundle(const std::string& folder, const std::map<std::string, std::string>& info)
    {
        NplFile_CreateFolder(folder, true);
        CFSimulation::registerBundle("com.example.sysinfo", folder, info);
        ASSERT_TRUE(CFSimulation::setMainBundle("com.example.sysinfo"));
    }
    std::string root;
};

} // namespace

TEST_F(SystemInfo, OSVersionMapsTheCompatibilityVersionThroughTheKernelRelease)
{
    using NplPlatformInfoSimulation::SetInt64;
    using NplPlatformInfoSimulation::SetText;
    const struct {
        const char* product;
        const char* release;  // null: unreadable
        int translated;
        const char* expected;
    } cases[] = {
        {"14.5", "23.5.0", 0, "macOS 14.5"},
        {"10.16", "22.6.0", 0, "macOS 13.5 ... 13.6"},
        {"10.16", "21.0.1", 0, "macOS 12.0"},
        {"10.16", "23.4.0", 0, "macOS 14.4"},
        {"10.16", "25.0.0", 0, "macOS 15.0"},
        {"10.16", " 24.1", 0, "macOS 15.0"},
        {"10.16", "20.6.0", 0, "macOS 10.16"},
        {"10.16", "beta", 0, "macOS 14.4"},
        {"10.16", nullptr, 0, "macOS 10.16"},
        {"10.16", "22.6.0", 1, "macOS 10.16"},
    };
    for (const auto& c : cases) {
        SetText("kern.osproductversion", c.product ? std::optional<std::string>(c.product) : std::nullopt);
        SetText("kern.osrelease", c.release ? std::optional<std::string>(c.release) : std::nullopt);
        SetInt64("sysctl.proc_translated", c.translated);
        EXPECT_EQ(NorvaneSystemInfo::GetOSVersionString(), c.expected) << c.product << " / " << c.release;
        EXPECT_EQ(NorvaneSystemInfo::IsARMMac(), c.translated == 1);
    }
    SetInt64("sysctl.proc_translated", std::nullopt);
    EXPECT_FALSE(NorvaneSystemInfo::IsARMMac());
}

// Without a product version (Linux): the system as os-release names it, and the kernel.
TEST_F(SystemInfo, OSVersionOnLinuxIsTheOsReleaseNameAndTheKernel)
{
    using NplPlatformInfoSimulation::SetText;
    using Text = std::optional<std::string>;
    const struct {
        Text pretty, name, version, versionID, kernel;
        const char* expected;
    } cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux", "12 (bookworm)", "12", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"},
        {std::nullopt, "Fedora Linux", "40 (Workstation Edition)", "40", "6.8.5",
         "Fedora Linux 40 (Workstation Edition), kernel 6.8.5"},
        {std::nullopt, "Arch Linux", std::nullopt, "20240101", "6.7.0", "Arch Linux 20240101, kernel 6.7.0"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "6.1.0", "Linux, kernel 6.1.0"},
        {"Ubuntu 24.04 LTS", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Ubuntu 24.04 LTS"},
        // A terminal's controls from the file reach the log banner as blanks, on one line.
        {"Evil\x1b[2J\nOS\x7f\xc2\x9b" "1", std::nullopt, std::nullopt, std::nullopt, "6.1\r", "Evil [2J OS  1, kernel 6.1 "},
        {std::nullopt, "Some\tOS", "1\x07", std::nullopt, "6.2", "Some OS 1 , kernel 6.2"},
    };
    SetText("kern.osproductversion", std::nullopt);
    for (const auto& c : cases) {
        SetText("os-release.PRETTY_NAME", c.pretty);
        SetText("os-release.NAME", c.name);
        SetText("os-release.VERSION", c.version);
        SetText("os-release.VERSION_ID", c.versionID);
        SetText("kern.osrelease", c.kernel);
        EXPECT_EQ(NorvaneSystemInfo::GetOSVersionString(), c.expected);
    }

    // This machine's own answer: its os-release file's PRETTY_NAME (as the shell reads the file)
    // and its kernel release.
    NplPlatformInfoSimulation::Reset();
    FILE* shell = popen("sh -c '. /etc/os-release 2>/dev/null || . /usr/lib/os-release; "
                        "printf \"%s, kernel %s\" \"$PRETTY_NAME\" \"$(uname -r)\"'", "r");
    ASSERT_NE(shell, nullptr);
    char text[512] = {};
    const size_t length = fread(text, 1, sizeof text - 1, shell);
    pclose(shell);
    EXPECT_EQ(NorvaneSystemInfo::GetOSVersionString(), std::string(text, length));
}

TEST_F(SystemInfo, BundleNameVersionAndQtVersion)
{
    const std::string bundle = root + "/Name.app";
    mainBundle(bundle, {{"CFBundleVersion", "42"}});
    EXPECT_EQ(NorvaneSystemInfo::GetExecutableFilePath(), bundle);
    EXPECT_EQ(NorvaneSystemInfo::GetProcessName(), "Name");
    EXPECT_EQ(NorvaneSystemInfo::GetFileVersionString("ignored"), "");  // no short version
    EXPECT_EQ(NorvaneSystemInfo::GetFrameworksDirectory(), bundle + "/Contents/Frameworks");
    EXPECT_EQ(NorvaneSystemInfo::GetQtVersionString(), "");

    mainBundle(bundle, {{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "42"}});
    EXPECT_EQ(NorvaneSystemInfo::GetFileVersionString(""), "1.2 (42)");
    mainBundle(bundle, {{"CFBundleShortVersionString", "1.2"}});
    EXPECT_EQ(NorvaneSystemInfo::GetFileVersionString(""), "");

    const std::string resources = bundle + "/Contents/Frameworks/QtCore.framework/Versions/A/Resources";
    NplFile_CreateFolder(resources, true);
    std::ofstream(resources + "/Info.plist") << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                                "\t<key>CFBundleShortVersionString</key>\n\t<string>6.4</string>\n"
                                                "\t<key>CFBundleVersion</key>\n\t<string>6.4.2 &amp; more</string>\n"
                                                "</dict>\n</plist>\n";
    EXPECT_EQ(NorvaneSystemInfo::GetQtVersionString(), "6.4.2 & more");

    // The program's own name comes first; a folder that is no bundle ("bin") never names it.
    mainBundle(bundle, {{"CFBundleName", "Tessaro"}});
    EXPECT_EQ(NorvaneSystemInfo::GetProcessName(), "Tessaro");
    mainBundle(root + "/bin", {});
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    EXPECT_EQ(NorvaneSystemInfo::GetProcessName(), NplFile_GetFileName(executable));
}

TEST_F(SystemInfo, MachineIdentifierIsTheMachineIdAsAnUpperCaseUUID)
{
    std::ifstream in("/etc/machine-id");
    std::string id;
    if (!std::getline(in, id) || id.size() != 32)
        GTEST_SKIP() << "no /etc/machine-id";
    std::string expected;
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            expected += '-';
        expected += static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
    }
    EXPECT_EQ(NorvaneSystemInfo::GetUniqueMachineID(), expected);
    uint8_t bytes[16];
    ASSERT_TRUE(NplPlatformInfo::GetHostUUID(bytes));
    EXPECT_EQ(bytes[0], std::stoul(id.substr(0, 2), nullptr, 16));
    EXPECT_EQ(bytes[15], std::stoul(id.substr(30, 2), nullptr, 16));

    NplPlatformInfoSimulation::SetPlatformUUID("");
    EXPECT_EQ(NorvaneSystemInfo::GetUniqueMachineID(), "");
    EXPECT_FALSE(NplPlatformInfo::GetHostUUID(bytes));
}

TEST_F(SystemInfo, BootAndProcessStartTimesComeFromTheKernel)
{
    const auto boot = NplPlatformInfo::GetBootTime();
    ASSERT_TRUE(boot.has_value());
    EXPECT_LE(boot->seconds, std::time(nullptr));
    const auto start = NplPlatformInfo::GetProcessStartTime(getpid());
    ASSERT_TRUE(start.has_value());
    EXPECT_GE(start->seconds, boot->seconds);
    EXPECT_LE(start->seconds, std::time(nullptr) + 1);
    EXPECT_FALSE(NplPlatformInfo::GetProcessStartTime(-5).has_value());

    NplPlatformInfoSimulation::SetBootTime(std::nullopt);
    EXPECT_FALSE(NplPlatformInfo::GetBootTime().has_value());
    EXPECT_FALSE(NplPlatformInfo::GetProcessStartTime(getpid()).has_value());
}
