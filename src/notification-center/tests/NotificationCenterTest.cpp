// The notification bus: delivery order, posts of names without an entry, changes of the
// observer lists during a post, nested posts, typed user info and the shared instance.
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(NotificationCenter, NamesWithoutEntryWarnAndReportFalse)
{
    // Each test but the last makes its own center, so no observers carry over from one test to
    // another.
    NVTSNotificationCenter center;
    int calls = 0;
    {
        LogCapture log;
        EXPECT_FALSE(center.postNotification("reloadBlacklistedApps", {}));
        EXPECT_EQ(log.count("Notification <reloadBlacklistedApps> does not exist"), 1);
    }
    // The only observer removed: the entry stays, posting succeeds silently.
    auto position = center.addObserver("restartAudioEngine", [&](const NVTSNotificationUserInfo&) { ++calls; });
    // This empties the list but keeps the entry, which is why the post below returns true without
    // a warning.
    center.removeObserver("restartAudioEngine", position);
    {
        LogCapture log;
        EXPECT_TRUE(center.postNotification("restartAudioEngine", {}));
        EXPECT_FALSE(log.contains("does not exist"));
    }
    // Removing again with the stale position, or under another name, changes nothing.
    center.removeObserver("restartAudioEngine", position);
    center.removeObserver("noSuchName", position);
    center.removeObserver("restartAudioEngine", NVTSNotificationCenter::observer_itr_t{});
    // removeAllObservers erases the entry.
    center.addObserver("restartAudioEngine", [&](const NVTSNotificationUserInfo&) { ++calls; });
    center.removeAllObservers("restartAudioEngine");
    {
        LogCapture log;
        EXPECT_FALSE(center.postNotification("restartAudioEngine", {}));
        EXPECT_TRUE(log.contains("Notification <restartAudioEngine> does not exist"));
    }
    // Both counting observers were taken out before a post could reach them.
    EXPECT_EQ(calls, 0);
    // The position forms at a name without an entry.
    auto missing = center.getNotificationIterator("restartAudioEngine");
    EXPECT_FALSE(center.postNotification(NVTSNotificationCenter::notification_const_itr_t(missing), {}));
    // Value-initialised list iterators compare equal, so a refused registration can be recognised
    // this way.
    EXPECT_EQ(center.addObserver([&](const NVTSNotificationUserInfo&) { ++calls; }, missing),
              NVTSNotificationCenter::observer_itr_t{});
    center.removeAllObservers(missing);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, PositionForms)
{
    NVTSNotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("n", [&](const NVTSNotificationUserInfo&) { calls.push_back("by name"); });
    auto position = center.getNotificationIterator("n");
    // Goes to the end of the same list as the observer added by name, so both forms share one
    // delivery order.
    auto observer = center.addObserver([&](const NVTSNotificationUserInfo&) { calls.push_back("by position"); },
                                       position);
    EXPECT_TRUE(center.postNotification(NVTSNotificationCenter::notification_const_itr_t(position), {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"by name", "by position"}));
    center.removeObserver(position, observer);
    calls.clear();
    EXPECT_TRUE(center.postNotification("n", {}));
    EXPECT_EQ(calls, std::vector<std::string>{"by name"});
    // After the single removal above, the entry still held "by name"; erasing the entry makes the
    // next post report false.
    center.removeAllObservers(center.getNotificationIterator("n"));
    EXPECT_FALSE(center.postNotification("n", {}));
}

TEST(NotificationCenter, ListChangesDuringAPostApplyFromTheNextPost)
{
    NVTSNotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the first observer, whose lambda captures it by reference, and assigned
    // below before the first post runs.
    NVTSNotificationCenter::observer_itr_t second;
    center.addObserver("n", [&](const NVTSNotificationUserInfo&) {
        calls.push_back("first");
        // calls is cleared between the posts, so this branch runs in both. The "late" added during
        // the second post is not in the copy that post walks, so the second result shows one
        // "late", not two.
        if (calls.size() == 1) {
            center.removeObserver("n", second);  // still called in this post
            center.addObserver("n", [&](const NVTSNotificationUserInfo&) { calls.push_back("late"); });
        }
    });
    second = center.addObserver("n", [&](const NVTSNotificationUserInfo&) { calls.push_back("second"); });
    // Registered twice: called twice, in registration order.
    auto twice = [&](const NVTSNotificationUserInfo&) { calls.push_back("twice"); };
    // Each call wraps its own copy of the lambda in a new list element; equal callbacks are not
    // merged.
    center.addObserver("n", twice);
    center.addObserver("n", twice);

    EXPECT_TRUE(center.postNotification("n", {}));
    // The copy was taken before "first" ran, so the removed "second" is still called and "late" is
    // not.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "twice", "twice"}));
    calls.clear();
    EXPECT_TRUE(center.postNotification("n", {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "twice", "twice", "late"}));
}

TEST(NotificationCenter, NestedPostIsDeliveredBeforeThePostGoesOn)
{
    NVTSNotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("outer", [&](const NVTSNotificationUserInfo&) {
        calls.push_back("outer 1");
        // Posts from inside a delivery, which would deadlock if the outer post still held the
        // table mutex.
        center.postNotification("inner", {});
    });
    center.addObserver("outer", [&](const NVTSNotificationUserInfo&) { calls.push_back("outer 2"); });
    center.addObserver("inner", [&](const NVTSNotificationUserInfo&) {
        calls.push_back("inner");
        // Changes the very list being delivered, by adding an observer and removing it again
        // through its position alone. The added callback does nothing, so it leaves no trace in
        // calls.
        center.removeObserver(center.addObserver("inner", [](const NVTSNotificationUserInfo&) {}));
    });
    EXPECT_TRUE(center.postNotification("outer", {}));
    // The inner post runs to its end inside "outer 1", before the outer post gets to its second
    // observer.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer 1", "inner", "outer 2"}));
}

TEST(NotificationCenter, UserInfoValuesAreReadByTheirType)
{
    NVTSNotificationCenter center;
    bool moreComing = true;
    const std::string bundle = "com.example.player";
    // &moreComing is a bool* and &bundle a const std::string*, so both pointer forms that the
    // reader accepts are covered. The null entry has a type but points to nothing.
    NVTSNotificationUserInfo info{{"moreComing", &moreComing}, {"AppInstanceIdKey", &bundle},
                                  {"null", static_cast<bool*>(nullptr)}};
    const bool* flag = nullptr;
    const std::string* text = nullptr;
    // These three start as non-null pointers that are never dereferenced, so a null at the end
    // must have been written by the callback.
    const int* wrongType = reinterpret_cast<const int*>(1);
    const bool* nullValue = reinterpret_cast<const bool*>(1);
    const bool* missing = reinterpret_cast<const bool*>(1);
    center.addObserver("n", [&](const NVTSNotificationUserInfo& userInfo) {
        flag = NVTSNotificationUserInfoValue<bool>(userInfo, "moreComing");
        text = NVTSNotificationUserInfoValue<std::string>(userInfo, "AppInstanceIdKey");
        // The entry holds a bool*, so asking for int gives null instead of reinterpreting the
        // value.
        wrongType = NVTSNotificationUserInfoValue<int>(userInfo, "moreComing");
        nullValue = NVTSNotificationUserInfoValue<bool>(userInfo, "null");
        missing = NVTSNotificationUserInfoValue<bool>(userInfo, "inputs");
    });
    EXPECT_TRUE(center.postNotification("n", info));
    // The pointers may be followed after the post because moreComing and bundle are locals of this
    // test and still alive.
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(*flag);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, bundle);
    EXPECT_EQ(wrongType, nullptr);
    EXPECT_EQ(nullValue, nullptr);
    EXPECT_EQ(missing, nullptr);
}

TEST(NotificationCenter, ConcurrentFirstCallsShareOneCenter)
{
    // Sized up front so that each thread writes to a slot of its own: the references stay valid
    // and the slots need no lock.
    std::vector<std::shared_ptr<NVTSNotificationCenter>> centers(8);
    std::vector<std::thread> threads;
    for (auto& center : centers)
        threads.emplace_back([&center] { center = NVTSNotificationCenter::defaultNotificationCenter(); });
    // All threads must have finished before the slots are read.
    for (auto& thread : threads)
        thread.join();
    // Without this check eight null pointers would pass the comparison below.
    ASSERT_NE(centers[0], nullptr);
    for (const auto& center : centers)
        EXPECT_EQ(center, centers[0]);
    EXPECT_EQ(NVTSNotificationCenter::defaultNotificationCenter(), centers[0]);
}

}  // namespace
