// The box: properties, acquire and release, identify, and its settings across a restart.
#include "virtual-audio/tests/DriverFixture.h"

#include "core-foundation/CFNumber.h"

#include <thread>

using namespace tvatest;

namespace {

// The ID that the driver gives its box at construction. The literal 1 in these tests is the
// plug-in object.
constexpr AudioObjectID kBox = 2;

// Compares all three fields, so a notice with the right selector but another scope or element does
// not match.
bool sameAddress(const AudioObjectPropertyAddress& a, AudioObjectPropertySelector selector) {
    return a.mSelector == selector && a.mScope == kAudioObjectPropertyScopeGlobal && a.mElement == 0;
}

}  // namespace

TEST_F(DriverTest, BoxAnswersItsFixedProperties) {
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioObjectPropertyClass), UInt32(kAudioBoxClassID));
    // The owner is the plug-in object.
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioObjectPropertyOwner), 1u);
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioDevicePropertyTransportType), UInt32(kAudioDeviceTransportTypeVirtual));
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyHasAudio), 1u);
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyHasVideo), 0u);
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyAcquired), 1u);
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioBoxPropertyBoxUID), "com.norvane.virtual-device-box:0");
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertySerialNumber), "00000001");
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyFirmwareVersion), "1.0");
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyName), "Kestrane Audio Box");
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyManufacturer), "Kestrane Memory, Inc.");
    UInt32 size = 0;
    // Four bytes hold just one AudioObjectID, so the list of four devices is cut to its first
    // entry and the size reports the 4 bytes written.
    EXPECT_EQ(idList(kBox, kAudioBoxPropertyDeviceList, 4, kAudioObjectPropertyScopeGlobal, &size),
              (std::vector<AudioObjectID>{266}));
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(idList(kBox, kAudioObjectPropertyOwnedObjects, 64).empty());
    UInt32 value = 0;
    // Three bytes cannot hold a UInt32, so the read is refused rather than cut short.
    EXPECT_EQ(host->getProperty(kBox, getpid(), address(kAudioBoxPropertyAcquired), 3, &value),
              kAudioHardwareBadPropertySizeError);

    for (auto [selector, settable] : {std::pair{kAudioObjectPropertyName, true}, {kAudioBoxPropertyAcquired, true},
                                      {kAudioObjectPropertyIdentify, true}, {kAudioObjectPropertyModelName, false},
                                      {kAudioBoxPropertyBoxUID, false}}) {
        // Starts nonzero, so the "not settable" cases pass only if the call really writes the
        // flag.
        Boolean flag = 2;
        const auto addr = address(selector);
        EXPECT_EQ(d().IsPropertySettable(ref(), kBox, getpid(), &addr, &flag), kAudioHardwareNoError);
        EXPECT_EQ(bool(flag), settable) << selector;
    }
}

TEST_F(DriverTest, ReleasingTheBoxHidesTheDevicesAndIsStored) {
    UInt32 off = 0;
    ASSERT_EQ(host->setProperty(kBox, getpid(), address(kAudioBoxPropertyAcquired), 4, &off), kAudioHardwareNoError);
    // One notice with both addresses, posted before the set returns, and the device-list notice
    // from a dispatch thread (which may come first).
    ASSERT_TRUE(host->waitForNotices(2, 5000));
    auto notices = host->notices();
    ASSERT_EQ(notices.size(), 2u);
    // The two notices come from different threads in no fixed order, so the box's notice is moved
    // to the front before the checks.
    if (notices[0].objectID != kBox) std::swap(notices[0], notices[1]);
    EXPECT_EQ(notices[0].objectID, kBox);
    ASSERT_EQ(notices[0].addresses.size(), 2u);
    EXPECT_TRUE(sameAddress(notices[0].addresses[0], kAudioBoxPropertyAcquired));
    EXPECT_TRUE(sameAddress(notices[0].addresses[1], kAudioBoxPropertyDeviceList));
    // setPropertyData calls the host itself, so this notice is on the test's own thread. The
    // plug-in object's notice below comes from a dispatch queue.
    EXPECT_EQ(notices[0].thread, std::this_thread::get_id());
    EXPECT_EQ(notices[1].objectID, 1u);
    ASSERT_EQ(notices[1].addresses.size(), 1u);
    EXPECT_TRUE(sameAddress(notices[1].addresses[0], kAudioPlugInPropertyDeviceList));
    EXPECT_NE(notices[1].thread, std::this_thread::get_id());

    CFPropertyListRef stored = host->copyStoredValue("box acquired");
    // Comparing pointers is enough, since Core Foundation has a single false object.
    EXPECT_EQ(stored, kCFBooleanFalse);
    CFRelease(stored);
    // Starts at 99, so a size of 0 proves that the call wrote it for the empty list.
    UInt32 size = 99;
    EXPECT_TRUE(idList(1, kAudioPlugInPropertyDeviceList, 64, kAudioObjectPropertyScopeGlobal, &size).empty());
    EXPECT_EQ(size, 0u);
    // Releasing the box empties the device lists but not the ownership: all four devices still
    // belong to the plug-in object.
    EXPECT_EQ(idList(1, kAudioObjectPropertyOwnedObjects, 64), (std::vector<AudioObjectID>{266, 276, 286, 296}));
    EXPECT_TRUE(idList(kBox, kAudioBoxPropertyDeviceList, 64).empty());
    EXPECT_EQ(host->getString(266, getpid(), kAudioObjectPropertyName), "Tessaro Stream");  // still answers

    restartHost();
    // The flag now comes from the stored value, as the built-in one would read 1.
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyAcquired), 0u);
    EXPECT_TRUE(idList(1, kAudioPlugInPropertyDeviceList, 64).empty());

    // Setting the value the box already has changes, stores and posts nothing.
    host->clearNotices();
    UInt32 alsoOff = 0;
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioBoxPropertyAcquired), 4, &alsoOff), kAudioHardwareNoError);
    // The wrong size fails even though the value would change nothing.
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioBoxPropertyAcquired), 2, &alsoOff),
              kAudioHardwareBadPropertySizeError);
    // Lets queued work finish first; otherwise a late notice could be missed and the check would
    // pass wrongly.
    DispatchSimulation::waitUntilIdle();
    EXPECT_TRUE(host->notices().empty());
    // Any nonzero value acquires the box, and it reads back as 1, not 5.
    UInt32 on = 5;
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioBoxPropertyAcquired), 4, &on), kAudioHardwareNoError);
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyAcquired), 1u);
}

TEST_F(DriverTest, StoredNumberRestoresTheAcquiredFlag) {
    // Covers the number branch of initialize, where 0 means released.
    const SInt32 zero = 0;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &zero);
    host->writeStoredValue("box acquired", number);
    CFRelease(number);
    restartHost();
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyAcquired), 0u);
    host->writeStoredValue("box acquired", CFSTR("not a flag"));  // ignored
    restartHost();
    // The string sets nothing, so 1 is the built-in value and not the 0 of the run before.
    EXPECT_EQ(host->getUInt32(kBox, getpid(), kAudioBoxPropertyAcquired), 1u);
}

TEST_F(DriverTest, RenamedBoxKeepsEveryLetterAcrossARestart) {
    // Holds a two-byte and a three-byte UTF-8 letter. The literal is split after \xBC because the
    // "c" that follows is a hex digit and would be read as part of the escape.
    const char* name = "K\xC3\xBC" "che \xE2\x80\x94 Studio";
    CFStringRef newName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    // The property data is the CFStringRef itself, so the size is that of a pointer, not of the
    // text.
    ASSERT_EQ(host->setProperty(kBox, getpid(), address(kAudioObjectPropertyName), sizeof newName, &newName),
              kAudioHardwareNoError);
    CFRelease(newName);
    // No wait is needed, because the notice is posted before the set returns.
    const auto notices = host->notices();
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].addresses.size(), 1u);
    EXPECT_TRUE(sameAddress(notices[0].addresses[0], kAudioObjectPropertyName));
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyName), name);
    // The model name follows the box name.
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyModelName), name);

    restartHost();
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyName), name);

    // A null string is accepted and reads back as an empty name.
    CFStringRef none = nullptr;
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioObjectPropertyName), sizeof none, &none),
              kAudioHardwareNoError);
    EXPECT_EQ(host->getString(kBox, getpid(), kAudioObjectPropertyName), "");
    // Four bytes are too few for a 64-bit pointer, so the size is refused.
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioObjectPropertyName), 4, &none),
              kAudioHardwareBadPropertySizeError);
}

TEST_F(DriverTest, IdentifyPostsItsNoticeTwoSecondsLater) {
    // Switched on before the property is set, so that the delay runs on the test's clock.
    DispatchSimulation::useDrivenClock();
    UInt64 eight = 1;
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioObjectPropertyIdentify), 8, &eight),
              kAudioHardwareBadPropertySizeError);
    // The refused eight-byte value must not have queued a notice.
    EXPECT_EQ(DispatchSimulation::pendingDelayedWork(), 0);
    UInt32 value = 1;
    EXPECT_EQ(host->setProperty(kBox, getpid(), address(kAudioObjectPropertyIdentify), 4, &value),
              kAudioHardwareNoError);
    // One nanosecond short of two seconds. The further step of 1 below reaches 2,000,000,000,
    // which pins the delay exactly.
    DispatchSimulation::advanceClock(1'999'999'999ull);
    DispatchSimulation::waitUntilIdle();
    EXPECT_TRUE(host->notices().empty());
    DispatchSimulation::advanceClock(1);
    ASSERT_TRUE(host->waitForNotices(1, 5000));
    const auto notices = host->notices();
    EXPECT_EQ(notices[0].objectID, kBox);
    ASSERT_EQ(notices[0].addresses.size(), 1u);
    EXPECT_TRUE(sameAddress(notices[0].addresses[0], kAudioObjectPropertyIdentify));
}
