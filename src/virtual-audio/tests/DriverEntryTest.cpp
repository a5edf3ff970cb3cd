// The driver entry, the object tree, UID translation, and the client registry with visibility.
#include "virtual-audio/tests/DriverFixture.h"
#include "virtual-audio/RefCount.h"

#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>

using namespace tvatest;

TEST_F(DriverTest, FactoryAnswersOnlyThePlugInType) {
    void* driver = host->factory()(nullptr, kAudioServerPlugInTypeUUID);
    EXPECT_EQ(driver, ref());
    EXPECT_EQ(host->factory()(nullptr, kAudioServerPlugInDriverInterfaceUUID), nullptr);
    EXPECT_EQ(host->factory()(nullptr, IUnknownUUID), nullptr);
}

TEST_F(DriverTest, InterfaceTableHasTheReservedSlotAndTwentyTwoOperations) {
    const auto& table = d();
    EXPECT_EQ(table._reserved, nullptr);
    const void* const* slots = reinterpret_cast<const void* const*>(&table);
    static_assert(sizeof(AudioServerPlugInDriverInterface) == 23 * sizeof(void*));
    for (int i = 1; i <= 22; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST_F(DriverTest, QueryInterfaceCountsOnlyTheKnownInterfaces) {
    // The host holds one reference from its own QueryInterface.
    EXPECT_EQ(d().AddRef(ref()), 2u);
    EXPECT_EQ(d().Release(ref()), 1u);
    void* out = nullptr;
    EXPECT_EQ(d().QueryInterface(ref(), CFUUIDGetUUIDBytes(IUnknownUUID), &out), S_OK);
    EXPECT_EQ(out, ref());
    EXPECT_EQ(d().QueryInterface(ref(), CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID), &out), S_OK);
    EXPECT_EQ(d().AddRef(ref()), 4u);
    out = nullptr;
    EXPECT_EQ(d().QueryInterface(ref(), CFUUIDGetUUIDBytes(kAudioServerPlugInTypeUUID), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(d().QueryInterface(ref(), CFUUIDGetUUIDBytes(IUnknownUUID), nullptr), kAudioHardwareIllegalOperationError);
    int notADriver = 0;
    EXPECT_EQ(d().QueryInterface(&notADriver, CFUUIDGetUUIDBytes(IUnknownUUID), &out), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().AddRef(&notADriver), 0u);
    EXPECT_EQ(d().Release(&notADriver), 0u);
    EXPECT_EQ(d().Release(ref()), 3u);
    for (int i = 0; i < 2; ++i) d().Release(ref());
    EXPECT_EQ(d().Release(ref()), 0u);  // at zero it stays at zero
    EXPECT_EQ(d().Release(ref()), 0u);
    EXPECT_EQ(d().AddRef(ref()), 1u);  // nothing was torn down
    EXPECT_EQ(host->getUInt32(1, getpid(), kAudioObjectPropertyClass), UInt32(kAudioPlugInClassID));
}

// Another user may create any name in the shared temporary folder, also the names a copy of
// the module used to take there: such names are neither loaded nor written through, and the
// module is still hosted, with its own statics per host.
TEST_F(DriverTest, NamesPlantedInTheTemporaryFolderNeitherLoadNorStopTheModule) {
    namespace fs = std::filesystem;
    const fs::path victim = fs::path(folder) / "victim";
    std::ofstream(victim) << "victim";
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    std::vector<fs::path> planted;
    for (int n = 0; n < 256; ++n) {
        const fs::path name =
            fs::temp_directory_path() / ("plugin-host-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".so");
        std::error_code error;
        if (n % 2 == 0) fs::create_directory(name, error);
        else fs::create_symlink(victim, name, error);
        ASSERT_FALSE(error) << name;
        if (nobody) ASSERT_EQ(::lchown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        planted.push_back(name);
    }
    if (nobody) ASSERT_EQ(::chown(victim.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    std::string error;
    auto second = PlugInHost::load(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder + "-second", &error);
    restartHost();
    for (const auto& name : planted) fs::remove(name);
    fs::remove_all(folder + "-second");
    ASSERT_TRUE(second) << error;
    ASSERT_EQ(second->start(), kAudioHardwareNoError);
    EXPECT_NE(second->driver(), ref());  // two instances of the module
    std::stringstream content;
    content << std::ifstream(victim).rdbuf();
    EXPECT_EQ(content.str(), "victim");
}

TEST(DriverRefCount, SaturatesAtTheTopAndStopsAtZero) {
    EXPECT_EQ(tva::saturatingIncrement(4294967294u), 4294967295u);
    EXPECT_EQ(tva::saturatingIncrement(4294967295u), 4294967295u);
    EXPECT_EQ(tva::saturatingDecrement(0u), 0u);
    EXPECT_EQ(tva::saturatingDecrement(1u), 0u);
}

TEST_F(DriverTest, InitializeChecksTheReferenceAndBuildsTheTreeOnce) {
    int notADriver = 0;
    EXPECT_EQ(d().Initialize(reinterpret_cast<AudioServerPlugInDriverRef>(&notADriver), host->hostInterface()),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(d().Initialize(ref(), host->hostInterface()), kAudioHardwareNoError);
    EXPECT_EQ(idList(1, kAudioPlugInPropertyDeviceList, 64), (std::vector<AudioObjectID>{266, 276, 286, 296}));
}

TEST_F(DriverTest, ObjectTreeListsTheBoxAndFourDevices) {
    EXPECT_EQ(idList(1, kAudioPlugInPropertyDeviceList, 64), (std::vector<AudioObjectID>{266, 276, 286, 296}));
    EXPECT_EQ(idList(1, kAudioObjectPropertyOwnedObjects, 64), (std::vector<AudioObjectID>{2, 266, 276, 286, 296}));
    UInt32 size = 0;
    EXPECT_EQ(idList(1, kAudioObjectPropertyOwnedObjects, 8, kAudioObjectPropertyScopeGlobal, &size),
              (std::vector<AudioObjectID>{2, 266}));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(idList(1, kAudioPlugInPropertyBoxList, 4), (std::vector<AudioObjectID>{2}));
    EXPECT_TRUE(idList(1, kAudioPlugInPropertyBoxList, 3).empty());
    EXPECT_EQ(host->getUInt32(1, getpid(), kAudioObjectPropertyBaseClass), UInt32(kAudioObjectClassID));
    EXPECT_EQ(host->getUInt32(1, getpid(), kAudioObjectPropertyOwner), 0u);
    EXPECT_EQ(host->getString(1, getpid(), kAudioObjectPropertyManufacturer), "Kestrane Memory, Inc.");
    EXPECT_EQ(host->getString(1, getpid(), kAudioPlugInPropertyResourceBundle), "");

    struct Expected {
        AudioObjectID id;
        const char* name;
        const char* uid;
        const char* model;
        UInt32 scope;
    };
    const Expected devices[] = {
        {266, "Tessaro Stream", "NorvaneTessaroStreamOut", "NorvaneTessaroVirtualDeviceOut", kAudioObjectPropertyScopeOutput},
        {276, "Tessaro Stream", "NorvaneTessaroStreamIn", "NorvaneTessaroVirtualDeviceIn", kAudioObjectPropertyScopeInput},
        {286, "Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFXOut", "NorvaneTessaroVirtualDeviceOut",
         kAudioObjectPropertyScopeOutput},
        {296, "Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFXIn", "NorvaneTessaroVirtualDeviceIn",
         kAudioObjectPropertyScopeInput},
    };
    for (const auto& e : devices) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(host->getString(e.id, getpid(), kAudioObjectPropertyName), e.name);
        EXPECT_EQ(host->getString(e.id, getpid(), kAudioDevicePropertyDeviceUID), e.uid);
        EXPECT_EQ(host->getString(e.id, getpid(), kAudioDevicePropertyModelUID), e.model);
        EXPECT_EQ(idList(e.id, kAudioObjectPropertyOwnedObjects, 64),
                  (std::vector<AudioObjectID>{e.id + 1, e.id + 2, e.id + 3}));
        EXPECT_EQ(host->getUInt32(e.id + 1, getpid(), kAudioObjectPropertyClass), UInt32(kAudioStreamClassID));
        EXPECT_EQ(host->getUInt32(e.id + 2, getpid(), kAudioControlPropertyScope), e.scope);
        EXPECT_EQ(host->getUInt32(e.id + 3, getpid(), kAudioObjectPropertyClass), UInt32(kAudioMuteControlClassID));
    }
    // The other scope finds nothing on an Out device; the global scope finds all three.
    EXPECT_TRUE(idList(266, kAudioObjectPropertyOwnedObjects, 64, kAudioObjectPropertyScopeInput).empty());
}

TEST_F(DriverTest, TranslatesExactUIDsOnly) {
    struct Case {
        AudioObjectPropertySelector selector;
        const char* uid;
        AudioObjectID expected;
    };
    const Case cases[] = {
        {kAudioPlugInPropertyTranslateUIDToDevice, "NorvaneTessaroMicrophoneFXIn", 296},
        {kAudioPlugInPropertyTranslateUIDToDevice, "NorvaneTessaroStreamOut", 266},
        {kAudioPlugInPropertyTranslateUIDToDevice, "norvanetessaromicrophonefxin", 0},
        {kAudioPlugInPropertyTranslateUIDToDevice, "NorvaneTessaroStream", 0},
        {kAudioPlugInPropertyTranslateUIDToBox, "com.norvane.virtual-device-box:0", 2},
        {kAudioPlugInPropertyTranslateUIDToBox, "com.norvane.virtual-device-box:1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        CFStringRef uid = CFStringCreateWithCString(nullptr, c.uid, kCFStringEncodingUTF8);
        AudioObjectID id = 0xFFFF;
        UInt32 size = 0;
        EXPECT_EQ(host->getProperty(1, getpid(), address(c.selector), sizeof id, &id, &size, sizeof uid, &uid),
                  kAudioHardwareNoError);
        EXPECT_EQ(id, c.expected);
        EXPECT_EQ(size, 4u);
        CFRelease(uid);
    }
    CFStringRef uid = CFSTR("com.norvane.virtual-device-box:0");
    AudioObjectID id = 0;
    EXPECT_EQ(host->getProperty(1, getpid(), address(kAudioPlugInPropertyTranslateUIDToBox), sizeof id, &id, nullptr,
                                4, &uid),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(host->getProperty(1, getpid(), address(kAudioPlugInPropertyTranslateUIDToDevice), sizeof id, &id,
                                nullptr, sizeof uid, nullptr),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(host->getProperty(1, getpid(), address(kAudioPlugInPropertyTranslateUIDToDevice), 2, &id, nullptr,
                                sizeof uid, &uid),
              kAudioHardwareBadPropertySizeError);
}

TEST_F(DriverTest, RefusalsAnswerTheirStatusCodes) {
    const auto addr = address(kAudioObjectPropertyClass);
    UInt32 value = 0, size = 0;
    // No such object.
    EXPECT_FALSE(d().HasProperty(ref(), 3, getpid(), &addr));
    EXPECT_EQ(d().GetPropertyData(ref(), 3, getpid(), &addr, 0, nullptr, 4, &size, &value), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().GetPropertyData(ref(), 270, getpid(), &addr, 0, nullptr, 4, &size, &value), kAudioHardwareBadObjectError);
    // Missing pointers.
    EXPECT_FALSE(d().HasProperty(ref(), 1, getpid(), nullptr));
    EXPECT_EQ(d().GetPropertyData(ref(), 1, getpid(), nullptr, 0, nullptr, 4, &size, &value),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().GetPropertyData(ref(), 1, getpid(), &addr, 0, nullptr, 4, nullptr, &value),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().GetPropertyData(ref(), 1, getpid(), &addr, 0, nullptr, 4, &size, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().IsPropertySettable(ref(), 1, getpid(), &addr, nullptr), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().GetPropertyDataSize(ref(), 1, getpid(), &addr, 0, nullptr, nullptr), kAudioHardwareIllegalOperationError);
    // Wrong driver reference.
    auto bad = reinterpret_cast<AudioServerPlugInDriverRef>(&value);
    EXPECT_FALSE(d().HasProperty(bad, 1, getpid(), &addr));
    EXPECT_EQ(d().GetPropertyData(bad, 1, getpid(), &addr, 0, nullptr, 4, &size, &value), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().StartIO(bad, 266, 1), kAudioHardwareBadObjectError);
    // Unknown selector, not settable, too small.
    const auto unknown = address(FourCC("zzzz"));
    EXPECT_FALSE(d().HasProperty(ref(), 266, getpid(), &unknown));
    EXPECT_EQ(d().GetPropertyData(ref(), 266, getpid(), &unknown, 0, nullptr, 4, &size, &value),
              kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(d().GetPropertyData(ref(), 1, getpid(), &addr, 0, nullptr, 3, &size, &value),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(d().SetPropertyData(ref(), 1, getpid(), &addr, 0, nullptr, 4, &value), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(d().SetPropertyData(ref(), 266, getpid(), &addr, 0, nullptr, 4, &value),
              kAudioHardwareUnknownPropertyError);
    // IO takes device IDs only; the device set is fixed.
    EXPECT_EQ(d().StartIO(ref(), 267, 1), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().StopIO(ref(), 2, 1), kAudioHardwareBadObjectError);
    AudioObjectID created = 0;
    EXPECT_EQ(d().CreateDevice(ref(), nullptr, nullptr, &created), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ(d().DestroyDevice(ref(), 266), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ(d().AddDeviceClient(ref(), 267, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().AbortDeviceConfigurationChange(ref(), 266, 0, nullptr), kAudioHardwareNoError);
    EXPECT_EQ(d().AbortDeviceConfigurationChange(ref(), 999, 0, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().PerformDeviceConfigurationChange(ref(), 266, 44100, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ(d().PerformDeviceConfigurationChange(ref(), 266, 96000, nullptr), kAudioHardwareNoError);
    EXPECT_EQ(idList(1, kAudioPlugInPropertyDeviceList, 64).size(), 4u);
    EXPECT_TRUE(host->notices().empty());
}

// Visibility per asking process.
TEST_F(DriverTest, EachProcessSeesOnlyItsSideOfAPair) {
    for (pid_t pid : {kGuiPid, kRecorderPid, kDaemonPid, kOtherCasePid})
        ASSERT_EQ(host->addClient(kStreamOut, 100 + UInt32(pid), pid), kAudioHardwareNoError);
    struct Row {
        const char* who;
        pid_t pid;
        UInt32 outHidden;
        UInt32 inHidden;
    };
    const Row table[] = {
        {"the audio server's own process", getpid(), 0, 0},
        {"process 0", 0, 0, 0},
        {"the audio daemon by bundle", kDaemonPid, 0, 0},
        {"the GUI program", kGuiPid, 0, 1},
        {"another application", kRecorderPid, 1, 0},
        {"the GUI identifier in other case", kOtherCasePid, 1, 0},
        {"a process without a record", kUnknownPid, 1, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.who);
        for (AudioObjectID out : {kStreamOut, kMicFXOut})
            EXPECT_EQ(host->getUInt32(out, row.pid, kAudioDevicePropertyIsHidden), row.outHidden);
        for (AudioObjectID in : {kStreamIn, kMicFXIn})
            EXPECT_EQ(host->getUInt32(in, row.pid, kAudioDevicePropertyIsHidden), row.inHidden);
    }
}

TEST_F(DriverTest, RecordsLiveWhileAnyDeviceClientOfTheProcessRemains) {
    EXPECT_EQ(host->getUInt32(kStreamOut, kGuiPid, kAudioDevicePropertyIsHidden), 1u);  // not yet registered
    host->addClient(kStreamOut, 11, kGuiPid);
    host->addClient(kMicFXOut, 12, kGuiPid);
    host->removeClient(kStreamOut, 11, kGuiPid);
    EXPECT_EQ(host->getUInt32(kMicFXOut, kGuiPid, kAudioDevicePropertyIsHidden), 0u);
    EXPECT_EQ(host->getUInt32(kStreamOut, kGuiPid, kAudioDevicePropertyIsHidden), 0u);
    host->removeClient(kMicFXOut, 12, kGuiPid);
    EXPECT_EQ(host->getUInt32(kMicFXOut, kGuiPid, kAudioDevicePropertyIsHidden), 1u);
    EXPECT_EQ(host->removeClient(kMicFXOut, 12, kGuiPid), kAudioHardwareNoError);  // no record: no change
}

TEST_F(DriverTest, BundleIdentifierIsKeptAndReadThroughConversion) {
    // Only available by conversion: still recognised in full.
    host->setProcessBundleID(kGuiPid, "com.norvane.Tessaro", false);
    host->addClient(kStreamOut, 21, kGuiPid);
    EXPECT_EQ(host->getUInt32(kStreamIn, kGuiPid, kAudioDevicePropertyIsHidden), 1u);
    // A later client of the same process without an identifier keeps the stored one.
    host->setProcessBundleID(kGuiPid, std::nullopt);
    host->addClient(kStreamIn, 22, kGuiPid);
    EXPECT_EQ(host->getUInt32(kStreamOut, kGuiPid, kAudioDevicePropertyIsHidden), 0u);
    EXPECT_EQ(host->getUInt32(kStreamIn, kGuiPid, kAudioDevicePropertyIsHidden), 1u);
    // A process whose identifier cannot be read is an ordinary recording client.
    host->setProcessBundleID(kRecorderPid, std::nullopt);
    host->addClient(kStreamIn, 23, kRecorderPid);
    EXPECT_EQ(host->getUInt32(kStreamIn, kRecorderPid, kAudioDevicePropertyIsHidden), 0u);
    EXPECT_EQ(host->getUInt32(kStreamOut, kRecorderPid, kAudioDevicePropertyIsHidden), 1u);
}

TEST_F(DriverTest, OnlyTheGuiProgramMayRunIOOnAnOutDevice) {
    host->addClient(kStreamOut, 31, kGuiPid);
    host->addClient(kStreamOut, 32, kRecorderPid);
    host->addClient(kStreamOut, 33, kOtherCasePid);
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, 32), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, 33), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, 99), kAudioHardwareIllegalOperationError);  // unregistered
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 0u);
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, 31), kAudioHardwareNoError);

    // A client that did not start IO cannot write into the ring either.
    float frames[64] = {};
    AudioServerPlugInIOCycleInfo cycle{};
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, 32, kAudioServerPlugInIOOperationWriteMix, 32,
                                &cycle, frames, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, 31, kAudioServerPlugInIOOperationWriteMix, 32,
                                &cycle, frames, nullptr),
              kAudioHardwareNoError);
    // Recording from the In twin is open to everyone.
    EXPECT_EQ(d().StartIO(ref(), kStreamIn, 32), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, 32), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, 31), kAudioHardwareNoError);
}
