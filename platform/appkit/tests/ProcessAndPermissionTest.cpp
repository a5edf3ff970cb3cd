// Process information, activities, microphone permission and the screen-unlock notice.
#include "appkit/AVCaptureDevice.h"
#include "appkit/NSNotificationCenter.h"
#include "appkit/NSProcessInfo.h"
#include "appkit/Simulation.h"
#include "dispatch/Simulation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sim = AppKitSimulation;

namespace {

// The info pointer is taken first and used through the whole test, because later steps make the
// class accessor answer null while the object behind info must keep answering. Version, arguments
// and activities are read back through that one pointer, so a change made by the simulation has to
// show in an object the caller already holds.
TEST(ProcessInfo, VersionArgumentsAndActivitiesFollowTheSimulation) {
    sim::reset();
    auto* info = NSProcessInfo::processInfo();
    ASSERT_TRUE(info);
    sim::setOperatingSystemVersion(NSOperatingSystemVersion{14, 2, 1});
    EXPECT_EQ(info->operatingSystemVersion().majorVersion, 14);
    EXPECT_EQ(info->operatingSystemVersion().minorVersion, 2);
    EXPECT_EQ(info->operatingSystemVersion().patchVersion, 1);
    sim::setOperatingSystemVersion(std::nullopt);
    EXPECT_EQ(NSProcessInfo::processInfo(), nullptr);
    // A version is set again so that the accessor stops answering null; the calls below go through
    // info and do not ask the accessor.
    sim::setOperatingSystemVersion(NSOperatingSystemVersion{15, 1, 0});

    // This has to come before setArguments, which replaces the process's own list with the given
    // one.
    EXPECT_FALSE(info->arguments().empty());  // the process's own
    sim::setArguments({"Tessaro", "--run-in-background"});
    EXPECT_EQ(info->arguments(), (std::vector<std::string>{"Tessaro", "--run-in-background"}));

    auto first = info->beginActivityWithOptions(NSActivityUserInitiated | NSActivityLatencyCritical, "Tessaro Mixer");
    // The token carries the two flags OR-ed together as they were passed, with no bit lost above
    // the lower 32.
    EXPECT_EQ(first->options, 0xFF00FFFFFFull);
    {
        // The token must be held in a named variable: first and dropped are both alive at the next
        // line, which gives 2, and leaving the block releases one of them.
        auto dropped = info->beginActivityWithOptions(NSActivityUserInitiated, "short");
        EXPECT_EQ(sim::activeActivityCount(), 2);
    }
    EXPECT_EQ(sim::activeActivityCount(), 1);  // dropping the token ends the activity
    // Here first is still in scope, so the activity ends through the explicit call and not through
    // the release of its token.
    info->endActivity(first);
    auto records = sim::activities();
    // Ended activities stay in the records in the order they began, so there are 2 entries
    // although none is active, and index 0 is the one begun first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].reason, "Tessaro Mixer");
    EXPECT_TRUE(records[0].ended);
    EXPECT_EQ(sim::activeActivityCount(), 0);
    sim::reset();
}

TEST(Permission, TheAnswerArrivesOnAnotherThreadAndIsKept) {
    sim::reset();
    // Collects the answers of all requests in arrival order. The handlers run on other threads, so
    // the mutex guards the vector and the condition variable wakes the test.
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<std::pair<bool, std::thread::id>> got;
        void add(bool granted) {
            std::lock_guard<std::mutex> lock(mutex);
            got.emplace_back(granted, std::this_thread::get_id());
            cv.notify_all();
        }
        // Here n counts from 1 over the whole test, audio and video together: wait(3) returns
        // got[2]. On a timeout the result is false, which looks like a refusal, so the expectation
        // inside reports the timeout itself.
        std::pair<bool, std::thread::id> wait(size_t n) {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; }));
            return got.size() >= n ? got[n - 1] : std::make_pair(false, std::thread::id());
        }
    } answer;
    // The handler outlives the call to ask and refers to the local answer. Each request below is
    // waited for before the next is made, which keeps the nth answer matched to the nth request.
    auto ask = [&](const AVMediaType& type) { AVCaptureDevice::requestAccessForMediaType(type, [&](bool g) { answer.add(g); }); };

    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio), AVAuthorizationStatusNotDetermined);
    ask(AVMediaTypeAudio);
    auto [granted, thread] = answer.wait(1);
    EXPECT_TRUE(granted);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio), AVAuthorizationStatusAuthorized);

    // A refusal is kept: asking again refuses without a second prompt.
    sim::setUserAnswer(AVMediaTypeVideo, false);
    ask(AVMediaTypeVideo);
    EXPECT_FALSE(answer.wait(2).first);
    ask(AVMediaTypeVideo);
    EXPECT_FALSE(answer.wait(3).first);
    // Two video requests were made, but the first one stored the refusal, so the second was
    // answered from the status and the count stays 1.
    EXPECT_EQ(sim::authorizationPrompts(AVMediaTypeVideo), 1);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), AVAuthorizationStatusDenied);

    // Setting the status directly replaces the grant stored by the first request, so the same
    // media type is now refused.
    sim::setAuthorizationStatus(AVMediaTypeAudio, AVAuthorizationStatusRestricted);
    ask(AVMediaTypeAudio);
    EXPECT_FALSE(answer.wait(4).first);
    // The handlers refer to answer, so dispatched work has to finish before the reset and before
    // answer leaves scope.
    DispatchSimulation::waitUntilIdle();
    sim::reset();
}

// Counting before and after the drain shows that the notice is queued and not delivered inside the
// call. The address of seen is the observer's key, and the registration is removed at the end
// because the handler refers to a local while the center is shared by the process.
TEST(ScreenUnlock, IsPostedOnTheMainQueue) {
    int seen = 0;
    auto& center = NSDistributedNotificationCenter::defaultCenter();
    center.addObserver(&seen, "com.apple.screenIsUnlocked", [&](const NSNotification&) { ++seen; });
    sim::postScreenUnlocked();
    EXPECT_EQ(seen, 0);
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(seen, 1);
    center.removeObserver(&seen);
}

}  // namespace

namespace {

// Two events made on either side of a modifier change are compared, which shows that the flags are
// copied when the event is created and not looked up when they are read. Each created event is
// owned by the test and needs its own CFRelease.
TEST(ModifierFlags, AFreshEventCarriesTheKeysHeldWhenItWasMade) {
    sim::reset();
    CGEventRef none = CGEventCreate(nullptr);
    EXPECT_EQ(CGEventGetFlags(none), 0u);
    EXPECT_EQ(CFGetTypeID(none), CGEventGetTypeID());
    sim::setModifierFlags(kCGEventFlagMaskAlternate);
    CGEventRef option = CGEventCreate(nullptr);
    EXPECT_EQ(CGEventGetFlags(option) & kCGEventFlagMaskAlternate, kCGEventFlagMaskAlternate);
    EXPECT_EQ(CGEventGetFlags(none), 0u);  // an event keeps the flags of its making
    CFRelease(option);
    CFRelease(none);
    sim::reset();
    CGEventRef after = CGEventCreate(nullptr);
    EXPECT_EQ(CGEventGetFlags(after), 0u);
    CFRelease(after);
}

}  // namespace
