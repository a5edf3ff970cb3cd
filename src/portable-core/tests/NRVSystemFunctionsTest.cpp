#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/system/NRVSystemFunctions.h"
#include "portable-core/system/PlatformInfoSimulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <endian.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string hex(const uint8_t* bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool isZero(const uint8_t* bytes)
{
    static const uint8_t zero[16] = {};
    return std::memcmp(bytes, zero, 16) == 0;
}

// Runs body in a child process, where the identifier caches are still empty; the child's
// exit status is body's result.
bool inFreshProcess(bool (*body)())
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NRV : public ::testing::Test {
protected:
    ~NRV() override { NplPlatformInfoSimulation::Reset(); }
};

} // namespace

// First in this file: the other tests fill the process's caches, which a fork would inherit.
TEST_F(NRV, UnreadableSourcesGiveMinusOneAndZeroedIdentifiers)
{
    EXPECT_TRUE(inFreshProcess([] {
        NplPlatformInfoSimulation::SetBootTime(std::nullopt);
        uint8_t uuid[16];
        std::memset(uuid, 0xAB, 16);
        if (NRVGetBootUUID(uuid) != -1 || !isZero(uuid))
            return false;
        std::memset(uuid, 0xAB, 16);
        if (NRVGetProcessUUID(uuid) != -1 || !isZero(uuid))
            return false;
        NplPlatformInfoSimulation::SetBootTime(1700000000, 5);  // nothing was cached
        return NRVGetBootUUID(uuid) == 0 && !isZero(uuid);
    }));
    EXPECT_TRUE(inFreshProcess([] {
        NplPlatformInfoSimulation::SetPlatformUUID("");
        uint8_t uuid[16];
        return NRVGetMachineUUID(uuid) == -1 && isZero(uuid) && NRVGetAppVendorUUID(uuid) == -1;
    }));
}

TEST_F(NRV, DerivedIdentifiersAreStableAndDistinct)
{
    if (access("/etc/machine-id", R_OK) != 0)
        NplPlatformInfoSimulation::SetPlatformUUID("01234567-89AB-CDEF-0123-456789ABCDEF");
    uint8_t machine[16], vendor[16], boot[16], process[16], again[16];
    ASSERT_EQ(NRVGetMachineUUID(machine), 0);
    ASSERT_EQ(NRVGetAppVendorUUID(vendor), 0);
    ASSERT_EQ(NRVGetBootUUID(boot), 0);
    ASSERT_EQ(NRVGetProcessUUID(process), 0);
    ASSERT_EQ(NRVGetProcessUUID(again), 0);
    EXPECT_EQ(hex(process), hex(again));
    EXPECT_NE(hex(process), hex(boot));
    EXPECT_NE(hex(boot), hex(vendor));
    EXPECT_NE(hex(vendor), hex(machine));

    // The vendor identifier is the machine identifier hashed with the 43-byte salt.
    uint8_t derived[16];
    NRVCopyUUID(derived, machine);
    NRVHashUUID(derived, "PlumtreeHollo809173640253197820461357902468", 43);
    EXPECT_EQ(hex(derived), hex(vendor));

    // Cached: a later change of the source does not move them.
    NplPlatformInfoSimulation::SetBootTime(1, 0);
    ASSERT_EQ(NRVGetBootUUID(again), 0);
    EXPECT_EQ(hex(again), hex(boot));

    NRVClearUUID(again);
    EXPECT_TRUE(isZero(again));
}

TEST_F(NRV, ModuleUUIDIsTheLocalModuleReferenceInBigEndianWords)
{
    const MxUID* local = MxComputeLocalModuleRef();
    EXPECT_EQ(MxComputeLocalModuleRef(), local);
    EXPECT_NE(MxGenerateLocalModuleRef(), MxGenerateLocalModuleRef());
    uint64_t words[2];
    ASSERT_EQ(NRVGetModuleUUID(words), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(local->first >> 56));
    EXPECT_EQ(bytes[15], static_cast<uint8_t>(local->second));
    EXPECT_EQ(be64toh(words[1]), local->second);
}

TEST_F(NRV, AppleDirectoryCopiesWithinTheGivenLength)
{
    const std::string home = NplStandardFolders::HomeFolder();
    ASSERT_GE(home.size(), 4u);
    char buffer[1024];
    std::memset(buffer, 'z', sizeof buffer);
    int length = 5;
    EXPECT_EQ(NRVGetAppleDirectory(buffer, &length, kNRVDirectoryHome, 0), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(buffer), home.substr(0, 4));

    EXPECT_EQ(NRVGetAppleDirectory(buffer, nullptr, kNRVDirectoryTemporary, 0), 0);
    EXPECT_EQ(std::string(buffer), NplFile_GetTempFolder());
    length = 0;
    EXPECT_EQ(NRVGetAppleDirectory(buffer, &length, NplStandardFolders::kApplicationSupportDirectory,
                                   NplStandardFolders::kUserDomain),
              0);
    EXPECT_EQ(std::string(buffer), NplFile_GetApplicationDataFolder(false));
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));

    EXPECT_EQ(NRVGetAppleDirectory(buffer, nullptr, 4242, NplStandardFolders::kAllDomains), -1);
    EXPECT_EQ(NRVGetAppleDirectory(nullptr, nullptr, kNRVDirectoryHome, 0), -1);
}

TEST_F(NRV, EnsureDirectory)
{
    char pattern[] = "/tmp/npl-nrv-XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::ofstream(root + "/file") << "x";
    EXPECT_EQ(NRVEnsureDirectory((root + "/file").c_str()), -1);
    EXPECT_EQ(NRVEnsureDirectory((root + "/a/b/c").c_str()), 0);
    EXPECT_TRUE(NplFile_FolderExists(root + "/a/b/c"));
    EXPECT_EQ(NRVEnsureDirectory(root.c_str()), 0);
    EXPECT_EQ(NRVEnsureDirectory((root + "/file/sub").c_str()), -1);
    EXPECT_EQ(NRVEnsureDirectory(nullptr), -1);
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST_F(NRV, SystemAndModelNames)
{
    char name[64];
    NplPlatformInfoSimulation::SetLocalHostName("Ann\xE2\x80\x99s Mac");
    NRVGetSimpleSystemName(name, sizeof name, 0);
    EXPECT_STREQ(name, "Ann's Mac");
    NRVGetSimpleSystemName(name, sizeof name, 1);
    EXPECT_STREQ(name, "Ann\xE2\x80\x99s Mac");
    NRVGetSimpleSystemName(name, 4, 0);
    EXPECT_STREQ(name, "Ann");
    NplPlatformInfoSimulation::SetLocalHostName(std::nullopt);
    NRVGetSimpleSystemName(name, sizeof name, 0);
    EXPECT_STREQ(name, "Macintosh");

    char model[32];
    std::memset(model, 'z', sizeof model);
    EXPECT_EQ(NRVGetSimpleModelName(model, 15), 0);
    EXPECT_EQ(model[0], 'z');
    NplPlatformInfoSimulation::SetText("hw.model", std::string("MacBookPro18,1"));
    EXPECT_EQ(NRVGetSimpleModelName(model, 16), 14);
    EXPECT_STREQ(model, "MacBookPro18,1");
    NplPlatformInfoSimulation::SetText("hw.model", std::string("AVeryLongModelNameIndeed"));
    EXPECT_EQ(NRVGetSimpleModelName(model, 16), 15);
    NplPlatformInfoSimulation::SetText("hw.model", std::nullopt);
    EXPECT_EQ(NRVGetSimpleModelName(model, sizeof model), 8);
    EXPECT_STREQ(model, "AppleMac");
}

TEST_F(NRV, LibrariesPoolsAndOrientation)
{
    void* zlib = NRVLoadLibrary("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(NRVFindLibraryFunction(zlib, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(version()[0], '\0');
    EXPECT_EQ(NRVFindLibraryFunction(zlib, "noSuchSymbol"), nullptr);
    EXPECT_EQ(NRVUnloadLibrary(zlib), 0);
    EXPECT_EQ(NRVLoadLibrary("/no/such/library.so"), nullptr);

    NRVAutoreleaseEnd(nullptr);
    NRVAutoreleaseHandle* pool = NRVAutoreleaseBegin();
    EXPECT_NE(pool, nullptr);
    NRVAutoreleaseEnd(pool);

    EXPECT_EQ(GetCurrentVideoOrientation(), 3u);
    EXPECT_EQ(GetCurrentVideoOrientationWithDefault(7), 7u);
    int provider;
    SetStatusBarOrientationProvider(&provider);
    EXPECT_EQ(gStatusBarOrientationProvider, &provider);
}
